#include <gtest/gtest.h>

#include "Platform/sim/SimulatedWindowServer.h"
#include "VelmoraKit/system/Notifications.h"
#include "Zudevoz/capture/SpacesSystem.h"
#include "Zudevoz/events/Events.h"

using namespace zudevoz;
using Kind = Event::Name::Kind;

TEST(SpacesSystemTest, SwitchesAndFirstVisits) {
    auto server = velmora::platform::sim::SimulatedWindowServer::install();
    server->setSpaces({3, 5}, 3);
    int notices = 0;
    auto token = velmora::VelmoraNotifications::observe(velmora::VelmoraNotifications::newSpaceVisited,
                                                        [&](const velmora::Notification&) { ++notices; });
    std::vector<std::pair<Kind, velmora::JSON>> seen;
    auto sink = Events::publisher().sink([&](const std::shared_ptr<Event>& e) { seen.emplace_back(e->name.kind, e->metadata.load()); });
    SpacesSystem spaces;

    server->switchToSpace(5); // first visit
    server->switchToSpace(3); // visited at creation
    server->switchToSpace(3); // no change at all
    server->closeSpace(5);
    server->switchToSpace(7);
    server->switchToSpace(5); // reopened under the same id: new again
    Events::waitUntilIdle();

    std::vector<std::string> lines;
    for (auto& [kind, meta] : seen)
        lines.push_back(kind == Kind::spacesSwitch ? meta["fromSpace"].stringValue() + "->" + meta["toSpace"].stringValue()
                                                   : "new " + meta["space"].stringValue());
    EXPECT_EQ(lines, (std::vector<std::string>{"3->5", "new 5", "5->3", "3->3", "3->7", "new 7", "7->5", "new 5"}));
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(seen[0].second["toSpace"].type(), velmora::JSON::Type::string);
    velmora::VelmoraNotifications::remove(token);
}
