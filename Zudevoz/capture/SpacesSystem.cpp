#include "Zudevoz/capture/SpacesSystem.h"

#include "Platform/WindowServer.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/Spaces.h"
#include "Zudevoz/events/Events.h"

namespace zudevoz {

using velmora::JSON;
using velmora::Spaces;

namespace {
std::set<std::int64_t> currentSpaces(std::int64_t active) {
    auto others = Spaces::otherSpaces();
    std::set<std::int64_t> all(others.begin(), others.end());
    all.insert(active);
    return all;
}
} // namespace

SpacesSystem::SpacesSystem() {
    activeSpace = Spaces::activeSpace();
    allSpaces = currentSpaces(activeSpace);
    visitedSpaces = {activeSpace};
    observer_ = velmora::platform::WindowServer::shared()->observeActiveSpaceChanges([this] { onSpaceSwitch(); });
}

SpacesSystem::~SpacesSystem() { velmora::platform::WindowServer::shared()->removeActiveSpaceObserver(observer_); }

void SpacesSystem::onSpaceSwitch() {
    const std::int64_t next = Spaces::activeSpace();
    Events::create({Event::Name::Kind::spacesSwitch}, Event::Sensor::spacesSystem,
                   JSON::makeDictionary({{"fromSpace", std::to_string(activeSpace)}, {"toSpace", std::to_string(next)}}));
    activeSpace = next;
    const auto before = allSpaces;
    allSpaces = currentSpaces(next);
    for (auto id : before)
        if (!allSpaces.contains(id)) visitedSpaces.erase(id);
    if (visitedSpaces.insert(next).second) {
        Events::create({Event::Name::Kind::visitNewSpace}, Event::Sensor::spacesSystem,
                       JSON::makeDictionary({{"space", std::to_string(next)}}));
        velmora::VelmoraNotifications::post(velmora::VelmoraNotifications::newSpaceVisited);
    }
}

} // namespace zudevoz
