#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <thread>

#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/system/Notifications.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Events.h"
#include "Zudevoz/events/Snapshot.h"
#include "Zudevoz/sensors/AttentionSensor.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/CaptureEnvironment.h"
#include "support/UploadQueueAccess.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/SmallPng.h"

using namespace zudevoz;
using velmora::JSON;
using velmora::platform::WindowInfo;
using zudevoz::test::CaptureEnvironment;
using Kind = Event::Name::Kind;

namespace {
// Records every published event.
struct Recorder {
    Recorder() {
        token = Events::publisher().sink([this](const std::shared_ptr<Event>& e) {
            std::lock_guard g(lock);
            events.push_back(e);
        });
    }
    std::vector<std::shared_ptr<Event>> all() {
        Events::waitUntilIdle();
        std::lock_guard g(lock);
        return events;
    }
    std::vector<std::shared_ptr<Event>> named(Kind kind) {
        std::vector<std::shared_ptr<Event>> out;
        for (auto& e : all())
            if (e->name.kind == kind) out.push_back(e);
        return out;
    }
    std::mutex lock;
    std::vector<std::shared_ptr<Event>> events;
    velmora::Cancellable token;
};

std::shared_ptr<DOR> make(DOR::DORType type, const char* link, std::uint32_t wid, JSON data = JSON::makeDictionary({}),
                          const char* app = "com.apple.TextEdit") {
    auto now = QDateTime::currentDateTimeUtc();
    return DOR::make("T", type, app, wid, data, QUrl(link), Sensor::generic, std::nullopt, std::nullopt, now, now);
}

std::shared_ptr<DOR> processed(std::shared_ptr<DOR> dor) {
    DORManager::process(dor);
    DORManager::waitUntilIdle();
    return dor;
}

// Signed in, a running application with windows 1..3 on screen that give images.
struct Fixture {
    Fixture() {
        workspace->setRunningApplications({{1, "com.apple.TextEdit", "TextEdit"}, {2, "com.apple.Safari", "Safari"}});
        for (std::uint32_t w = 1; w <= 3; ++w) {
            windows->addWindow(WindowInfo{w, 1, 0, QRectF(0, 0, 100, 100), true, "W"});
            windows->setWindowImage(w, velmora::test::smallPng());
        }
        zudevoz::test::UploadQueueAccess::startHeld();
        DORManager::resetForTesting();
    }
    CaptureEnvironment env;
    std::shared_ptr<velmora::platform::sim::SimulatedWorkspace> workspace = velmora::platform::sim::SimulatedWorkspace::install();
    std::shared_ptr<velmora::platform::sim::SimulatedWindowServer> windows = velmora::platform::sim::SimulatedWindowServer::install();
};
} // namespace

TEST(DORManagerTest, UpdatesKeepIdentityAndStayCleanOnlyWhileUnchanged) {
    Fixture f;
    auto first = processed(make(DOR::DORType::web, "https://a.com/p?x=1", 1, JSON::makeDictionary({{"tabId", "7"}, {"extracted", "v1"}})));
    DORManager::cleanDirtyDOR(first->id);
    DORManager::setCachedId(DORManager::CachedId::appIcon, first->id, "icon");
    DORManager::setCachedId(DORManager::CachedId::snapshot, first->id, "snap");
    EXPECT_EQ(first->mostRecentIconBlobId, "icon");

    auto same = processed(make(DOR::DORType::web, "https://a.com/p?x=2", 1, JSON::makeDictionary({{"tabId", "7"}, {"extracted", "v1"}})));
    EXPECT_EQ(same->id, first->id);
    EXPECT_EQ(same->createdOn, first->createdOn);
    EXPECT_FALSE(same->isDirty);
    EXPECT_EQ(same->mostRecentSnapshotId, "snap");
    EXPECT_EQ(DORManager::dorFor(first->id), same);

    auto changed = processed(make(DOR::DORType::web, "https://a.com/p", 1, JSON::makeDictionary({{"tabId", "7"}, {"extracted", "v2"}})));
    EXPECT_EQ(changed->id, first->id);
    EXPECT_TRUE(changed->isDirty);
    EXPECT_FALSE(changed->mostRecentSnapshotId);
    EXPECT_EQ(DORManager::liveForTesting().size(), 1u);

    DORManager::resetCachedIds(std::nullopt);
    DORManager::setCachedId(DORManager::CachedId::snapshot, "not-live", "x");
    DORManager::waitUntilIdle();
    EXPECT_EQ(DORManager::idForTab("7"), first->id);
    EXPECT_FALSE(DORManager::idForTab(std::nullopt));
    EXPECT_FALSE(DORManager::idForWindow(std::nullopt));
    EXPECT_EQ(DORManager::idForWindow(1u), first->id);
    EXPECT_EQ(DORManager::idForDeepLinkPath("/p"), first->id);
}

TEST(DORManagerTest, NewItemsReplaceTheirWindowOrTab) {
    Fixture f;
    Recorder rec;
    auto a = processed(make(DOR::DORType::file, "file:///tmp/a.txt", 2));
    auto b = processed(make(DOR::DORType::file, "file:///tmp/b.txt", 2));
    auto live = DORManager::liveForTesting();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], b);
    std::vector<std::pair<Kind, std::string>> seen;
    for (auto& e : rec.all()) seen.emplace_back(e->name.kind, *e->dorId);
    EXPECT_EQ(seen, (std::vector<std::pair<Kind, std::string>>{
                        {Kind::documentOpen, a->id}, {Kind::documentOpen, b->id}, {Kind::documentClose, a->id}}));
    EXPECT_EQ(rec.named(Kind::documentClose)[0]->metadata.load()["filename"].stringValue(), "file:///tmp/a.txt");

    auto tab7 = processed(make(DOR::DORType::web, "https://x.com", 3, JSON::makeDictionary({{"tabId", "7"}}), "com.apple.Safari"));
    auto tab8 = processed(make(DOR::DORType::web, "https://y.com", 3, JSON::makeDictionary({{"tabId", "8"}}), "com.apple.Safari"));
    auto tab7b = processed(make(DOR::DORType::web, "https://z.com", 3, JSON::makeDictionary({{"tabId", "7"}}), "com.apple.Safari"));
    EXPECT_FALSE(DORManager::dorFor(tab7->id));
    EXPECT_TRUE(DORManager::dorFor(tab8->id)) << "the window's other tab stays";
    EXPECT_TRUE(DORManager::trashedDorFor(tab7->id));
    EXPECT_FALSE(DORManager::trashedDorFor(tab7b->id)) << "live records are not in the trash";
    EXPECT_EQ(rec.named(Kind::documentClose).size(), 1u) << "web records raise no document events";
}

TEST(DORManagerTest, FocusChangesRaiseItemSwitchesInOrder) {
    Fixture f;
    Recorder rec;
    std::vector<std::shared_ptr<DOR>> dors;
    for (std::uint32_t w = 1; w <= 3; ++w) dors.push_back(processed(make(DOR::DORType::abstract, "app://x", w)));
    for (int round = 0; round < 5; ++round)
        for (auto& d : dors) DORManager::focus(d);
    DORManager::focus(dors.back()->copy()); // the same item again: no event
    DORManager::focus(nullptr);

    auto switches = rec.named(Kind::itemSwitch);
    ASSERT_EQ(switches.size(), 16u);
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(switches[i]->dorId, dors[i % 3]->id) << i;
    const auto& last = switches.back();
    EXPECT_FALSE(last->dorId);
    JSON meta = last->metadata.load();
    EXPECT_EQ(meta["fromDor"].stringValue(), dors.back()->id);
    EXPECT_FALSE(meta["toDor"].exists());
    EXPECT_EQ(DORManager::frontmostDOR(), nullptr);
}

TEST(DORManagerTest, RemovalsFillTheTrashBufferAndForgetTheOldest) {
    Fixture f;
    std::vector<std::string> ids;
    for (int i = 0; i < 41; ++i) {
        auto d = processed(make(DOR::DORType::abstract, "app://x", 100 + i));
        ids.push_back(d->id);
        velmora::VelmoraNotifications::post(velmora::VelmoraNotifications::windowRemoved, nullptr,
                                            velmora::VelmoraNotifications::UserInfo{{"windowId", std::uint32_t(100 + i)}});
        if (i == 39) {
            EXPECT_EQ(DORManager::trashForTesting().size(), 40u);
        }
    }
    auto trash = DORManager::trashForTesting();
    ASSERT_EQ(trash.size(), 21u);
    EXPECT_EQ(trash.front()->id, ids[20]);
    EXPECT_FALSE(DORManager::trashedDorFor(ids[0]));

    auto kept = processed(make(DOR::DORType::abstract, "app://x", 500));
    velmora::VelmoraNotifications::post(velmora::VelmoraNotifications::windowRemoved, nullptr,
                                        velmora::VelmoraNotifications::UserInfo{{"windowId", 500}}); // an int, not a window number
    velmora::VelmoraNotifications::post(velmora::VelmoraNotifications::windowRemoved);
    EXPECT_TRUE(DORManager::dorFor(kept->id));

    std::promise<std::vector<std::shared_ptr<DOR>>> none, two;
    DORManager::getMostRecent(0, [&](auto v) { none.set_value(v); });
    DORManager::getMostRecent(2, [&](auto v) { two.set_value(v); });
    EXPECT_TRUE(none.get_future().get().empty());
    EXPECT_EQ(two.get_future().get().size(), 2u);
}

TEST(DORManagerTest, StaleRecordsAreRemovedByOneTimerThatStops) {
    Fixture f;
    auto gone = processed(make(DOR::DORType::abstract, "app://x", 1));
    auto stays = processed(make(DOR::DORType::abstract, "app://x", 2));
    f.windows->addWindow(WindowInfo{1, 1, 0, QRectF(), false, "hidden"});
    DORManager::scanForStaleDORs();
    EXPECT_FALSE(DORManager::dorFor(gone->id));
    EXPECT_TRUE(DORManager::dorFor(stays->id));
    EXPECT_TRUE(velmora::test::loggedContaining("is no longer visible, removing"));

    // Started twice, stopped once: no scan runs afterwards.
    DORManager::startStaleDORMonitor(0.05);
    DORManager::startStaleDORMonitor(0.05);
    velmora::test::drainMainQueue();
    DORManager::stopStaleDORMonitor();
    velmora::test::drainMainQueue();
    f.windows->removeWindow(2);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    velmora::test::drainMainQueue([&] { return std::chrono::steady_clock::now() > until; });
    DORManager::waitUntilIdle();
    EXPECT_TRUE(DORManager::dorFor(stays->id)) << "the stopped monitor scanned again";

    DORManager::startStaleDORMonitor(0.05);
    EXPECT_TRUE(velmora::test::drainMainQueue([&] { return !DORManager::dorFor(stays->id); }));
    DORManager::stopStaleDORMonitor();
}

TEST(DORManagerTest, EventsGetAFreshSnapshotOrTheLastUploadedOne) {
    Fixture f;
    auto dirty = processed(make(DOR::DORType::abstract, "app://x", 1));
    auto clean = processed(make(DOR::DORType::abstract, "app://x", 2));
    DORManager::cleanDirtyDOR(clean->id);
    DORManager::setCachedId(DORManager::CachedId::snapshot, clean->id, "snap-2");

    auto e1 = std::make_shared<Event>(Event::Name{Kind::copyClipboard, dirty->id}, Event::Sensor::clipboard, JSON::makeDictionary({}));
    DORManager::captureSnapshottedEvent(e1);
    ASSERT_TRUE(e1->snapshot.load());
    EXPECT_EQ(e1->snapshot.load()->dorId, dirty->id);

    auto e2 = std::make_shared<Event>(Event::Name{Kind::copyClipboard, clean->id}, Event::Sensor::clipboard, JSON::makeDictionary({}));
    DORManager::captureSnapshottedEvent(e2);
    EXPECT_FALSE(e2->snapshot.load());
    EXPECT_EQ(e2->metadata.load()["snapshot_id"].stringValue(), "snap-2");

    // A record removed a moment ago is served from the trash.
    DORManager::removeForWindow(2);
    auto e3 = std::make_shared<Event>(Event::Name{Kind::link, clean->id}, Event::Sensor::link, JSON::makeDictionary({}));
    DORManager::captureSnapshottedEvent(e3);
    EXPECT_EQ(e3->metadata.load()["snapshot_id"].stringValue(), "snap-2");

    Blocklist::add(QUrl("com.apple.TextEdit"));
    auto e4 = std::make_shared<Event>(Event::Name{Kind::search, dirty->id}, Event::Sensor::search, JSON::makeDictionary({}));
    DORManager::captureSnapshottedEvent(e4);
    EXPECT_TRUE(e4->metadata.load()["blocked"].boolValue());

    auto e5 = std::make_shared<Event>(Event::Name{Kind::search, "unknown"}, Event::Sensor::search, JSON::makeDictionary({}));
    DORManager::captureSnapshottedEvent(e5);
    EXPECT_TRUE(velmora::test::wasLogged("couldNotFindDorWithID", "could not find dor with id unknown in dors set or trash buffer"));
}

TEST(DORManagerTest, MomentsAreEnqueuedOnlyWhenSomethingChanged) {
    Fixture f;
    auto moments = [] {
        std::vector<std::shared_ptr<Collection>> out;
        for (auto& item : UploadQueue::shared().todo())
            if (auto m = std::dynamic_pointer_cast<MomentWorkItem>(item)) out.push_back(m->item);
        return out;
    };
    auto a = processed(make(DOR::DORType::abstract, "app://x", 1));
    auto b = processed(make(DOR::DORType::abstract, "app://x", 2));
    DORManager::cleanDirtyDOR(b->id);
    DORManager::setCachedId(DORManager::CachedId::snapshot, b->id, "snap-b");

    auto seen = std::make_shared<Event>(Event::Name{Kind::seen, b->id}, Event::Sensor::attention, JSON::makeDictionary({}));
    DORManager::captureMoment(seen);
    auto list = moments();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->numSnapshots(), 2) << "clean snapshots travel with the dirty one";
    EXPECT_EQ(list[0]->triggeredBy, seen);

    DORManager::cleanDirtyDOR(a->id);
    DORManager::setCachedId(DORManager::CachedId::snapshot, a->id, "snap-a");
    auto seen2 = std::make_shared<Event>(Event::Name{Kind::seen, a->id}, Event::Sensor::attention, JSON::makeDictionary({}));
    DORManager::captureMoment(seen2);
    EXPECT_EQ(moments().size(), 1u) << "an all-clean moment is not enqueued";
    EXPECT_EQ(seen2->metadata.load()["snapshot_id"].stringValue(), "snap-a");

    // The trigger's own record cannot be captured: no moment, even with a dirty one beside it.
    auto c = processed(make(DOR::DORType::abstract, "app://x", 3));
    f.windows->setWindowImage(3, std::nullopt);
    processed(make(DOR::DORType::abstract, "app://y", 4)); // dirty, no window: fine to skip
    auto seen3 = std::make_shared<Event>(Event::Name{Kind::seen, c->id}, Event::Sensor::attention, JSON::makeDictionary({}));
    DORManager::captureMoment(seen3);
    EXPECT_EQ(moments().size(), 1u);
    EXPECT_TRUE(velmora::test::loggedContaining("captureMoment failed because active DOR " + c->id));

    zudevoz::test::UploadQueueAccess::stop();
    f.windows->setWindowImage(3, velmora::test::smallPng());
    DORManager::captureMoment(nullptr);
    zudevoz::test::UploadQueueAccess::startHeld();
    EXPECT_EQ(moments().size(), 2u) << "a stopped queue keeps the moment for its next start";
}
