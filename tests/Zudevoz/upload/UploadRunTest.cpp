// The run loop against the fake backend: items uploaded end to end, read
// back after a restart, retried, given up, interrupted by a stop, kept for
// their own account, and the idle runner's clean-ups.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QBuffer>
#include <QImage>

#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedUserNotifications.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/DORManagerHold.h"
#include "support/ProcessNotifications.h"
#include "support/RecentLog.h"
#include "support/SmallPng.h"
#include "support/TempDir.h"
#include "support/UploadFixtures.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::test::loggedContaining;
using velmora::test::wasLogged;
using Route = velmora::test::UploadBackend::Route;
using Kind = Event::Name::Kind;
using ItemState = BaseWorkItem::State;
namespace fs = std::filesystem;

namespace {

struct States {
    States() {
        token = UploadQueue::publisher().sink([this](const std::shared_ptr<BaseWorkItem>& item) {
            const auto state = item->state(); // the item's lock is never taken under this one
            std::lock_guard g(lock);
            seen.emplace_back(item->serial(), state);
        });
    }
    // The last state published for the serial.
    std::optional<ItemState> last(std::int64_t serial) {
        std::lock_guard g(lock);
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->first == serial) return it->second;
        return std::nullopt;
    }
    std::mutex lock;
    std::vector<std::pair<std::int64_t, ItemState>> seen;
    velmora::Cancellable token;
};

void enqueue(std::vector<std::shared_ptr<Event>> events) { UploadQueue::shared().enqueue(events); }

std::vector<std::string> markersOf(const velmora::test::UploadBackend::Received& r) {
    std::vector<std::string> out;
    for (const JSON& e : r.json["events"].arrayValue()) out.push_back(e["metadata"]["marker"].stringValue());
    return out;
}

void age(const fs::path& file, std::chrono::seconds by) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

std::shared_ptr<AudioRecording> recording(const fs::path& folder, const std::string& name = "meeting.m4a") {
    const auto file = folder / name;
    writeAll(file, "audio of " + name);
    return std::make_shared<AudioRecording>(QUrl::fromLocalFile(QString::fromStdString(file.string())),
                                            std::vector<JSON>{JSON("Ann"), JSON("Bo")}, "2024-01-01T10:00:00+01:00",
                                            "2024-01-01T10:30:00+01:00", velmora::MeetingPlatform::zoom, 1800, false,
                                            std::string("Weekly"), std::nullopt, std::nullopt);
}

std::shared_ptr<velmora::platform::sim::SimulatedUserNotifications> notifications() {
    auto n = velmora::test::simulatedNotifications();
    n->setAuthorizationStatus(velmora::platform::NotificationAuthorizationStatus::authorized);
    return n;
}

// Requests to the upload routes: the sign-in's hello may reach the backend
// at any moment of a test, and is no try of the queue's.
std::size_t uploadRequests(const velmora::test::FakeBackend& backend) {
    std::size_t count = 0;
    for (auto route : {Route::blob, Route::snapshot, Route::event, Route::moment, Route::transcription}) {
        const QString path = velmora::test::UploadBackend::path(route);
        for (const auto& r : backend.requests()) count += r.path == path || r.path.startsWith(path + "/");
    }
    return count;
}

// Polls `done` until it holds or twenty seconds pass.
template <class F> bool until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(UploadRunTest, AMomentCapturedAsASnapshotUploadEndsFindsItsId) {
    UploadEnvironment u;
    auto workspace = velmora::platform::sim::SimulatedWorkspace::install();
    auto windows = velmora::platform::sim::SimulatedWindowServer::install();
    workspace->setRunningApplications({{1, "com.apple.TextEdit", "TextEdit"}});
    windows->addWindow(velmora::platform::WindowInfo{1, 1, 0, QRectF(0, 0, 100, 100), true, "W"});
    windows->setWindowImage(1, velmora::test::smallPng());
    DORManager::resetForTesting();
    const auto now = QDateTime::currentDateTimeUtc();
    auto dor = DOR::make("T", DOR::DORType::abstract, "com.apple.TextEdit", 1, JSON::makeDictionary({}), QUrl("app://x"),
                         Sensor::generic, std::nullopt, std::nullopt, now, now);
    DORManager::process(dor);
    DORManager::waitUntilIdle();

    // The record's first snapshot goes up with an event; the manager's queue is
    // held from the moment the backend takes it, so the upload's answer waits there.
    std::unique_ptr<velmora::test::DORManagerHold> hold;
    std::atomic<bool> held = false;
    u.uploads.onAccepted([&](const velmora::test::UploadBackend::Received& r) {
        if (r.route != Route::snapshot || held) return;
        hold = std::make_unique<velmora::test::DORManagerHold>();
        held = true;
    });
    auto withShot = markedEvent("a", Kind::seen, dor->id);
    withShot->snapshot.store(snapshotWithFile(u.blobs(), dor->id));
    enqueue({withShot});
    ASSERT_TRUE(until([&] { return held && DORManager::waitingForTesting() == 1; })) << "the upload waits to clean its record";

    auto seen = std::make_shared<Event>(Event::Name{Kind::seen, dor->id}, Event::Sensor::attention, JSON::makeDictionary({}));
    std::thread capture([&] { DORManager::captureMoment(seen); });
    const bool queued = until([] { return DORManager::waitingForTesting() == 2; });
    hold->release();
    capture.join();
    u.uploads.onAccepted({});
    ASSERT_TRUE(queued);
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());

    EXPECT_FALSE(velmora::test::loggedContaining("couldn't find cached snapshot Id"));
    EXPECT_EQ(seen->metadata.load()["snapshot_id"].stringValue(), "s1") << "the clean record names its snapshot";
    EXPECT_EQ(u.uploads.count(Route::moment), 0u) << "nothing changed, so no moment";
}

TEST(UploadRunTest, AnEventBatchReachesTheBackendWithItsSnapshots) {
    UploadEnvironment u;
    States states;
    auto withShot = markedEvent("a", Kind::seen, "d1");
    withShot->snapshot.store(snapshotWithFile(u.blobs(), "d1"));
    enqueue({withShot, markedEvent("b")});
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());

    ASSERT_EQ(u.uploads.count(Route::blob), 1u) << "the screenshot";
    ASSERT_EQ(u.uploads.count(Route::snapshot), 1u);
    const auto snapshot = u.uploads.received(Route::snapshot)[0];
    EXPECT_EQ(snapshot.json["snapshot"]["title"].stringValue(), "T d1");
    EXPECT_EQ(snapshot.json["snapshot"]["screenshot_blob_id"].stringValue(), "b1");
    const auto events = u.uploads.received(Route::event);
    ASSERT_EQ(events.size(), 1u) << "the batch in one request";
    EXPECT_EQ(markersOf(events[0]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(events[0].json["events"][0]["metadata"]["snapshot_id"].stringValue(), "s1");
    EXPECT_EQ(withShot->eventId.load(), "e1");

    EXPECT_EQ(states.last(1), ItemState::succeeded);
    EXPECT_TRUE(queueFiles().empty());
    waitForRemovals();
    EXPECT_FALSE(fs::exists(screenshotPath(*withShot->snapshot.load())));
}

TEST(UploadRunTest, AMomentSendsBlobsSnapshotsTheTriggerAndThenItself) {
    UploadEnvironment u;
    auto first = snapshotWithFile(u.blobs(), "d1");
    writeAll(u.blobs() / "d1-source.txt", "source");
    first->source = QUrl::fromLocalFile(QString::fromStdString((u.blobs() / "d1-source.txt").string()));
    auto second = snapshotWithFile(u.blobs(), "d2");
    auto trigger = markedEvent("t", Kind::seen, "d1");
    auto m = moment({first, second}, trigger);
    UploadQueue::shared().enqueue(m);
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());

    EXPECT_EQ(u.uploads.count(Route::blob), 3u) << "source and screenshot, screenshot";
    ASSERT_EQ(u.uploads.count(Route::snapshot), 2u);
    const auto events = u.uploads.received(Route::event);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(markersOf(events[0]), std::vector<std::string>{"t"});
    EXPECT_EQ(events[0].json["events"][0]["metadata"]["snapshot_id"].stringValue(), *first->snapshotId.load())
        << "the trigger carries its own record's snapshot";
    const auto moments = u.uploads.received(Route::moment);
    ASSERT_EQ(moments.size(), 1u);
    const JSON sent = moments[0].json["moment"];
    EXPECT_EQ(sent["snapshot_ids"].count(), 2u);
    EXPECT_EQ(sent["triggered_by"]["event_id"].stringValue(), "e1");
    EXPECT_FALSE(sent["snapshots"][0]["source_blob_id"].stringValue().empty());
    EXPECT_EQ(m->collectionId.load(), "m1");

    EXPECT_TRUE(queueFiles().empty());
    waitForRemovals();
    EXPECT_FALSE(fs::exists(screenshotPath(*first)));
    EXPECT_FALSE(fs::exists(screenshotPath(*second)));
}

TEST(UploadRunTest, FilesLeftFromAnEarlierRunAreReadBackOldestFirst) {
    UploadEnvironment u(/*run=*/false);
    UploadQueueAccess::stop();
    EventWorkItem::make({markedEvent("ten")}, 10, kOwner);
    EventWorkItem::make({markedEvent("two")}, 2, kOwner);
    EventWorkItem::make({markedEvent("one")}, 1, kOwner);
    writeAll(queueFile(5), "{ not json");
    writeAll(queueFile(7), "");
    fs::remove(queueFile(7));
    fs::create_directory(queueFile(7)); // cannot be read: kept for a later start

    UploadQueueAccess::hold(false);
    UploadQueueAccess::start();
    EXPECT_EQ(UploadQueue::shared().nextSerial(), 11);
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(u.uploads.acceptedEventMarkers(), (std::vector<std::string>{"one", "two", "ten"}));
    EXPECT_TRUE(loggedContaining("item 5 is not of a known type, set aside at file://"));
    // With the ids learned for what was read back, kept while work of that run is left.
    EXPECT_EQ(queueFiles(), (std::set<std::string>{"7.txt", "restored-ids.jsonl"}));
    EXPECT_EQ(UploadQueue::shared().nextSerial(), 8) << "numbering goes on after what is left on disk";
}

// The ids learned for an earlier run's events are kept in a file of the
// queue's own: one that is a link (to a file elsewhere) or larger than any
// queue file is not read, so no id it holds marks an event as sent already.
TEST(UploadRunTest, AnIdsFileThatIsALinkOrPastTheQueuesCapIsNotRead) {
    velmora::test::TempDir outside;
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link to a file elsewhere" : "larger than any queue file");
        UploadEnvironment u(/*run=*/false);
        UploadQueueAccess::stop();
        EventWorkItem::make({markedEvent("x")}, 1, kOwner);
        // The event as the next start reads it back, and an id for it as the file would keep it.
        const auto x = (*EventWorkItem::decodeText(readAll(queueFile(1)), queueFile(1)))[0];
        const auto line = JSON::makeDictionary({{"event", JSON(x->id)},
                                                {"at", JSON(static_cast<std::int64_t>(x->timestamp.toMSecsSinceEpoch()))},
                                                {"name", JSON(std::string(x->name.rawValue()))},
                                                {"id", JSON(std::string("planted"))}})
                              .rawData()
                              ->toStdString() +
                          "\n";
        const auto ids = *BaseWorkItem::directoryFor(kOwner) / "restored-ids.jsonl";
        if (link) {
            writeAll(outside / "ids.jsonl", line);
            fs::create_symlink(outside / "ids.jsonl", ids);
        } else {
            writeAll(ids, line);
            fs::resize_file(ids, (std::uintmax_t(64) << 20) + 1); // sparse: the line, then nothing
        }

        UploadQueueAccess::hold(false);
        UploadQueueAccess::start();
        ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
        EXPECT_EQ(u.uploads.acceptedEventMarkers(), std::vector<std::string>{"x"});
        EXPECT_TRUE(loggedContaining("<restoredIdsReadFailed> unable to read " + ids.string()));
        if (link) EXPECT_EQ(readAll(outside / "ids.jsonl"), line);
    }
}

// A moment's trigger is also in a batch of events. Left in both files by a
// crash before either was sent, it still reaches the backend once, whichever
// file goes first.
TEST(UploadRunTest, AnEventInTwoFilesOfAnEarlierRunIsSentOnce) {
    for (const bool momentFirst : {false, true}) {
        SCOPED_TRACE(momentFirst ? "moment first" : "batch first");
        UploadEnvironment u(/*run=*/false);
        UploadQueueAccess::stop();
        auto trigger = markedEvent("t", Kind::seen, "d1");
        MomentWorkItem::make(moment({snapshotWithFile(u.blobs(), "d1")}, trigger), momentFirst ? 1 : 2, kOwner);
        EventWorkItem::make({markedEvent("a"), trigger}, momentFirst ? 2 : 1, kOwner);

        UploadQueueAccess::hold(false);
        UploadQueueAccess::start();
        ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
        auto markers = u.uploads.acceptedEventMarkers();
        std::sort(markers.begin(), markers.end());
        EXPECT_EQ(markers, (std::vector<std::string>{"a", "t"}));
        const auto moments = u.uploads.received(Route::moment);
        ASSERT_EQ(moments.size(), 1u);
        EXPECT_FALSE(moments[0].json["moment"]["triggered_by"]["event_id"].stringValue().empty());
        EXPECT_TRUE(queueFiles().empty());
    }
}

TEST(UploadRunTest, FailuresAreRetriedOrGivenUpByTheirStatus) {
    UploadEnvironment u;
    struct Case {
        const char* name;
        Route route;
        int status;
        int count;
        std::size_t requests;    // of the route
        bool accepted;           // the item's events reached the backend
        const char* giveUpKey;   // logged when given up
    };
    const Case cases[] = {
        {"one passing failure", Route::event, 500, 1, 2, true, nullptr},
        {"an answer without ids", Route::event, 200, 1, 2, true, nullptr},
        {"refused for good", Route::event, 422, 1, 1, false, "giveUp_EventWorkItem"},
        {"failing every time", Route::event, 500, 5, 5, false, "giveUpAfterRetries_EventWorkItem"},
        {"a snapshot is never given up on a status", Route::snapshot, 422, 2, 3, true, nullptr},
        {"a screenshot that fails in passing", Route::blob, 500, 1, 2, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        u.uploads.refuseNext(c.route, c.status, c.count);
        const auto before = u.uploads.count(c.route);
        const std::string marker = c.name;
        auto e = markedEvent(marker, Kind::seen, marker);
        e->snapshot.store(snapshotWithFile(u.blobs(), marker));
        enqueue({e});
        ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
        EXPECT_EQ(u.uploads.count(c.route) - before, c.requests);
        const auto accepted = u.uploads.acceptedEventMarkers();
        EXPECT_EQ(std::count(accepted.begin(), accepted.end(), marker), c.accepted ? 1 : 0);
        if (c.giveUpKey) {
            EXPECT_TRUE(loggedContaining(std::string(c.giveUpKey)));
        }
        EXPECT_TRUE(queueFiles().empty()) << "finished or given up, the file is gone";
    }
}

// A backend that is down, overloaded or breaking its answers off for minutes
// says nothing about the work: each item waits longer and longer on the
// platform clock, keeps its tries, and is sent once the backend is back.
TEST(UploadRunTest, AnOutageOfMinutesCostsNoTriesAndLosesNothing) {
    using Fault = velmora::test::FakeBackend::Fault;
    auto clock = velmora::platform::sim::SimulatedClock::current();
    clock->freeze();
    UploadEnvironment u;
    struct Case {
        const char* name;
        const char* record;
        std::function<void(bool)> outage;
    };
    const Case cases[] = {
        {"503 for every request", "o1", [&](bool on) { u.env.cloud.backend.setFault(on ? Fault::unavailable : Fault::none); }},
        {"answers broken off halfway", "o2", [&](bool on) { u.env.cloud.backend.setFault(on ? Fault::cutMidBody : Fault::none); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.outage(true);
        const auto before = uploadRequests(u.env.cloud.backend);
        UploadQueue::shared().enqueue(moment({snapshotWithFile(u.blobs(), c.record)}, markedEvent(c.record, Kind::seen, c.record)));
        // Twice the tries an item has, each after a longer pause than the last.
        for (int failure = 1; failure <= 2 * BaseWorkItem::maxWorkItemRetries; ++failure) {
            ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1)) << "failure " << failure;
            const auto requests = uploadRequests(u.env.cloud.backend);
            clock->advance(BaseWorkItem::retryPause(failure) - 0.5);
            ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
            EXPECT_EQ(uploadRequests(u.env.cloud.backend), requests) << "not tried again before its pause is over";
            clock->advance(0.5);
        }
        EXPECT_FALSE(loggedContaining("giveUpAfterRetries_MomentWorkItem"));
        EXPECT_GE(uploadRequests(u.env.cloud.backend) - before, std::size_t(2 * BaseWorkItem::maxWorkItemRetries));
        ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
        c.outage(false);
        clock->advance(BaseWorkItem::retryPause(2 * BaseWorkItem::maxWorkItemRetries + 1));
        ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
        EXPECT_TRUE(queueFiles().empty()) << "sent once the backend was back";
    }
    std::size_t accepted = 0;
    for (const auto& m : u.uploads.received(Route::moment)) accepted += !m.ids.empty();
    EXPECT_EQ(accepted, std::size(cases));
    clock->resume();
}

// Events captured while the backend is away join the waiting batch without
// sending it again: the batch keeps the pause the outage gave it.
TEST(UploadRunTest, EventsCapturedDuringAnOutageLeaveTheBatchsPauseAlone) {
    using Fault = velmora::test::FakeBackend::Fault;
    auto clock = velmora::platform::sim::SimulatedClock::current();
    clock->freeze();
    UploadEnvironment u;
    u.env.cloud.backend.setFault(Fault::unavailable);
    // The batch's own sends: the sign-in's hello may reach the backend at any
    // moment of the test, and is no try of the batch.
    const auto sends = [&] { return u.env.cloud.backend.requests(velmora::test::UploadBackend::path(Route::event)).size(); };
    std::vector<std::string> markers;
    const auto capture = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            markers.push_back("c" + std::to_string(markers.size()));
            UploadQueue::shared().enqueueCaptured(markedEvent(markers.back()));
        }
    };
    capture(UploadQueue::capturedBatchEvents);
    ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
    ASSERT_EQ(sends(), 1u) << "the full batch is sent once";
    capture(5);
    ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
    clock->advance(BaseWorkItem::retryPause(1) - 0.5);
    ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
    EXPECT_EQ(sends(), 1u) << "a captured event cut the outage's pause short";
    u.env.cloud.backend.setFault(Fault::none);
    clock->advance(0.5);
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    auto accepted = u.uploads.acceptedEventMarkers();
    std::sort(accepted.begin(), accepted.end());
    std::sort(markers.begin(), markers.end());
    EXPECT_EQ(accepted, markers) << "every event sent once the backend was back";
    clock->resume();
}

TEST(UploadRunTest, AMomentGivesUpOnARefusedMomentButNotOnOneBadSnapshot) {
    UploadEnvironment u;
    States states;
    // The first screenshot is refused for good: only that snapshot is dropped.
    u.uploads.refuseNext(Route::blob, 422);
    u.uploads.delay(Route::blob, 50); // the refusal goes to the first screenshot sent
    auto bad = snapshotWithFile(u.blobs(), "d1");
    auto good = snapshotWithFile(u.blobs(), "d2");
    UploadQueue::shared().enqueue(moment({bad, good}));
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    ASSERT_EQ(u.uploads.count(Route::moment), 1u);
    const JSON sent = u.uploads.received(Route::moment)[0].json["moment"];
    EXPECT_EQ(sent["snapshots"].count(), 1u);
    EXPECT_EQ(u.uploads.count(Route::snapshot), 1u);
    EXPECT_EQ(states.last(1), ItemState::succeeded);

    // A moment the backend refuses is given up at once.
    u.uploads.refuseNext(Route::moment, 422);
    UploadQueue::shared().enqueue(moment({snapshotWithFile(u.blobs(), "d3")}));
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(u.uploads.count(Route::moment), 2u);
    // Numbering started again at 1 once the queue ran dry.
    EXPECT_TRUE(wasLogged("giveUp_MomentWorkItem", "no retries configured for item 1 of type MomentWorkItem"));
    EXPECT_EQ(states.last(1), ItemState::failed);
    EXPECT_TRUE(queueFiles().empty());
}

TEST(UploadRunTest, AnEventWhoseScreenshotIsGoneStillGoesWithoutIt) {
    UploadEnvironment u;
    auto lost = markedEvent("lost", Kind::seen, "d1");
    lost->snapshot.store(snapshotWithFile(u.blobs(), "d1"));
    fs::remove(screenshotPath(*lost->snapshot.load()));
    auto kept = markedEvent("kept", Kind::seen, "d2");
    kept->snapshot.store(snapshotWithFile(u.blobs(), "d2"));
    enqueue({lost, kept});
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_TRUE(loggedContaining("upload failed for blob "));
    EXPECT_EQ(u.uploads.acceptedEventMarkers(), (std::vector<std::string>{"lost", "kept"}));
    EXPECT_EQ(u.uploads.count(Route::snapshot), 1u);
    const auto sent = u.uploads.received(Route::event)[0].json["events"];
    EXPECT_TRUE(sent[0]["snapshot"].isNull());
    EXPECT_EQ(sent[1]["metadata"]["snapshot_id"].stringValue(), "s1");
}

TEST(UploadRunTest, AStopSendsTheItemInHandBackWithoutCountingATry) {
    UploadEnvironment u;
    States states;
    u.uploads.delay(Route::event, 600);
    enqueue({markedEvent("slow")});
    ASSERT_TRUE(u.uploads.waitFor(Route::event, 1));
    UploadQueueAccess::stop();
    EXPECT_EQ(UploadQueue::shared().state(), UploadQueue::State::stopped);
    auto todo = UploadQueue::shared().todo();
    ASSERT_EQ(todo.size(), 1u);
    EXPECT_EQ(todo[0]->tries(), 0) << "a stop is not a failed try";
    EXPECT_EQ(todo[0]->state(), ItemState::incomplete);
    EXPECT_EQ(queueFiles(), std::set<std::string>{"1.txt"});

    u.uploads.delay(Route::event, 0);
    UploadQueueAccess::start();
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(u.uploads.acceptedEventMarkers(), std::vector<std::string>{"slow"})
        << "the answer that came during the stop is kept, so the event is not sent again";
    EXPECT_EQ(states.last(1), ItemState::succeeded);
    EXPECT_TRUE(queueFiles().empty());
}

TEST(UploadRunTest, StartsAndStopsInQuickSuccessionNeverLeaveTwoRunLoops) {
    UploadEnvironment u;
    for (int round = 0; round < 20; ++round) {
        UploadQueueAccess::stopSoon();
        UploadQueueAccess::startSoon();
    }
    UploadQueueAccess::settle();
    enqueue({markedEvent("once")});
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a late loop would have begun by now
    EXPECT_EQ(UploadQueueAccess::runLoops(), 1);
    EXPECT_EQ(u.uploads.acceptedEventMarkers(), std::vector<std::string>{"once"});
}

TEST(UploadRunTest, WorkHandedOverOfflineIsSentWhenTheBackendAnswersAgain) {
    UploadEnvironment u;
    auto available = velmora::Cloud::shared().serviceAvailable.load();
    available->send(false);
    UploadQueueAccess::settle();
    ASSERT_FALSE(UploadQueue::shared().isStarted());
    bool done = false;
    enqueue({markedEvent("offline")});
    UploadQueue::shared().enqueue(recording(u.blobs()), [&] { done = true; });
    UploadQueue::shared().todo();
    EXPECT_EQ(queueFiles(), (std::set<std::string>{"1.txt", "2.txt"}));
    EXPECT_EQ(u.uploads.count(Route::event), 0u);

    available->send(true);
    UploadQueueAccess::settle();
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(u.uploads.acceptedEventMarkers(), std::vector<std::string>{"offline"});
    EXPECT_EQ(u.uploads.count(Route::transcription), 1u);
    EXPECT_TRUE(done);
    EXPECT_TRUE(queueFiles().empty());
}

TEST(UploadRunTest, WorkWaitsForTheAccountThatMadeIt) {
    UploadEnvironment u;
    UploadQueueAccess::hold(true);
    enqueue({markedEvent("of user-1")});
    UploadQueue::shared().todo();

    signInAs("user-2");
    UploadQueueAccess::settle();
    UploadQueueAccess::hold(false);
    enqueue({markedEvent("of user-2")});
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(u.uploads.acceptedEventMarkers(), std::vector<std::string>{"of user-2"});
    EXPECT_EQ(queueFiles(kOwner), std::set<std::string>{"1.txt"}) << "kept for its own account";
    EXPECT_TRUE(queueFiles("user-2").empty());

    signInAs(kOwner);
    UploadQueueAccess::settle();
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(u.uploads.acceptedEventMarkers(), (std::vector<std::string>{"of user-2", "of user-1"}));
    EXPECT_TRUE(queueFiles(kOwner).empty());
}

// At a start, capture and the recovery of a cut-off recording may hand work
// over before the stored session is read back: it waits for the account and
// goes to its queue; only when no account was stored is there none for it.
TEST(UploadRunTest, WorkHandedOverBeforeTheStoredAccountIsReadBackWaitsForIt) {
    for (const bool accountStored : {true, false}) {
        SCOPED_TRACE(accountStored ? "an account stored" : "nobody stored");
        CaptureEnvironment env(std::nullopt, /*signedIn=*/false);
        velmora::test::UploadBackend uploads{env.cloud.backend};
        clearQueueDir();
        UploadQueueAccess::launchedAfresh();
        std::atomic<int> stored{0};
        enqueue({markedEvent("before the session is read")});
        UploadQueue::shared().enqueue(recording(env.blobs.path()), {}, [&] { ++stored; });
        UploadQueueAccess::settle();
        EXPECT_FALSE(loggedContaining("noAccountForUpload"));
        EXPECT_EQ(stored.load(), 0) << "not stored anywhere before its account is known";

        if (accountStored) {
            // Straight to the account: a sign-in of the environment's own
            // nameless account first would take the waiting work.
            env.cloud.auth->signIn();
            signInAs(kOwner);
            velmora::Cloud::shared().setAuth(env.cloud.auth);
        }
        velmora::AuthRepository::shared().storedSessionRead.send(true);
        UploadQueueAccess::hold(false);
        UploadQueueAccess::settle();
        EXPECT_EQ(stored.load(), 1);
        if (accountStored) {
            ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
            EXPECT_EQ(uploads.acceptedEventMarkers(), std::vector<std::string>{"before the session is read"});
            EXPECT_EQ(uploads.count(Route::transcription), 1u);
            EXPECT_FALSE(loggedContaining("noAccountForUpload"));
        } else {
            EXPECT_TRUE(wasLogged("noAccountForUpload", "nobody is signed in, dropping what was handed to the upload queue"));
            EXPECT_TRUE(fs::exists(*AudioRecordingWorkItem::failedDirectory() / "meeting.m4a")) << "a recording is kept aside";
            EXPECT_EQ(uploads.count(Route::event), 0u);
        }
    }
}

TEST(UploadRunTest, WorkOfAnAccountAwayForFiveDaysIsDroppedAndTheUserTold) {
    auto shown = notifications();
    UploadEnvironment u;
    UploadQueueAccess::stop();
    // Left by another account: a batch, a fresh batch, and a recording.
    const std::string other = "user/../2"; // its folder name cannot climb out of the queue
    EventWorkItem::make({markedEvent("old")}, 1, other);
    EventWorkItem::make({markedEvent("recent")}, 2, other);
    auto rec = recording(u.blobs());
    AudioRecordingWorkItem::make(rec, 3, other, {});
    EXPECT_EQ(queueDir(other).parent_path(), queueRoot());
    age(queueFile(1, other), std::chrono::seconds(432001));
    age(queueFile(3, other), std::chrono::seconds(432001));

    UploadQueueAccess::start();
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    shown->waitUntilIdle();
    EXPECT_EQ(queueFiles(other), std::set<std::string>{"2.txt"});
    EXPECT_EQ(u.uploads.count(Route::event), 0u) << "never under another account";
    EXPECT_TRUE(loggedContaining("staleAccountWork"));
    const auto keptAt = *AudioRecordingWorkItem::failedDirectory() / "meeting.m4a";
    EXPECT_TRUE(fs::exists(keptAt)) << "a recording is never deleted";
    EXPECT_EQ(readAll(keptAt), "audio of meeting.m4a");
    std::vector<std::string> titles;
    for (const auto& n : shown->delivered()) titles.push_back(n.content.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"A meeting recording could not be uploaded",
                                                "Activity of another account was discarded"}));
}

TEST(UploadRunTest, TheIdleRunnerSweepsStaleBlobsButNotWhatWaitingWorkNeeds) {
    UploadEnvironment u;
    auto write = [&](const std::string& name, std::chrono::seconds old) {
        const auto file = u.blobs() / name;
        writeAll(file, name);
        age(file, old);
        return file;
    };
    const auto fresh = write("fresh.jpg", std::chrono::seconds(431990));
    const auto stale = write("stale.jpg", std::chrono::seconds(432010));
    // A recording of another account, waiting offline for days.
    UploadQueueAccess::stop();
    auto rec = recording(u.blobs(), "waiting.m4a");
    AudioRecordingWorkItem::make(rec, 1, "user-2", {});
    const auto waiting = fs::path(rec->path());
    age(waiting, std::chrono::seconds(500000));
    // A recording a crash cut off a week ago, still to be finished at the next
    // start: its journal, audio and working files; and one that is not.
    const std::vector<fs::path> unfinished = {write("Rec123.recording", std::chrono::seconds(600000)),
                                              write("Rec123.aac", std::chrono::seconds(600000)),
                                              write("Rec123-input_0.aiff", std::chrono::seconds(600000))};
    const auto leftover = write("Old456-input_0.aiff", std::chrono::seconds(600000));

    UploadQueueAccess::start();
    enqueue({markedEvent("wake")}); // the runner sweeps when it next runs dry
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    waitForRemovals();
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(wasLogged("blobIsStale", "removing stale blob " + velmora::Persister::absoluteText(stale) + " from queue"));
    EXPECT_TRUE(fs::exists(waiting));
    for (const auto& file : unfinished) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(leftover));
}

// A recording is safe once its work item is on disk, for whichever account it
// names; the caller hears of it then, to let go of what it kept for a crash.
TEST(UploadRunTest, ARecordingIsReportedStoredOnceItsItemIsOnDiskForTheAccountItNames) {
    UploadEnvironment u(/*run=*/false);
    std::atomic<int> stored{0};
    UploadQueue::shared().enqueue(recording(u.blobs()), {}, [&] { ++stored; });
    UploadQueue::shared().enqueue(recording(u.blobs(), "theirs.m4a"), {}, [&] { ++stored; }, std::string("user-2"));
    const auto todo = UploadQueue::shared().todo();
    EXPECT_EQ(stored.load(), 2);
    ASSERT_EQ(todo.size(), 2u);
    EXPECT_EQ(todo[0]->owner(), kOwner);
    EXPECT_EQ(todo[1]->owner(), "user-2");
    EXPECT_EQ(queueFiles().size(), 1u);
    EXPECT_EQ(queueFiles("user-2").size(), 1u);
    EXPECT_TRUE(UploadQueue::shared().refersTo(u.blobs() / "theirs.m4a"));
    EXPECT_FALSE(UploadQueue::shared().refersTo(u.blobs() / "other.m4a"));
}

TEST(UploadRunTest, ARecordingIsUploadedThenItsFilesGoAndItsCompletionRuns) {
    UploadEnvironment u;
    bool done = false;
    auto rec = recording(u.blobs());
    rec->calendarEventId = "cal-1";
    UploadQueue::shared().enqueue(rec, [&] { done = true; });
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    ASSERT_EQ(u.uploads.count(Route::transcription), 1u);
    const auto sent = u.uploads.received(Route::transcription)[0];
    EXPECT_EQ(sent.body, QByteArray("audio of meeting.m4a"));
    EXPECT_EQ(QByteArray::fromBase64(sent.query.queryItemValue("start").toLatin1()), QByteArray("2024-01-01T10:00:00+01:00"));
    EXPECT_EQ(sent.query.queryItemValue("platform"), "zoom");
    EXPECT_EQ(sent.query.queryItemValue("duration"), "1800");
    EXPECT_EQ(sent.query.queryItemValue("manual"), "false");
    EXPECT_EQ(sent.query.queryItemValue("name"), "Weekly");
    EXPECT_EQ(sent.query.queryItemValue("calendar_event_id"), "cal-1");
    EXPECT_TRUE(velmora::test::UploadBackend::queryValue(sent.query, "file[filename]").ends_with(".m4a"));
    EXPECT_TRUE(done);
    EXPECT_EQ(rec->transcriptionJobId.load(), "t1");
    waitForRemovals();
    EXPECT_FALSE(fs::exists(rec->path()));
    EXPECT_TRUE(queueFiles().empty());

    // One already accepted before a restart is not sent again.
    auto again = recording(u.blobs(), "second.m4a");
    again->transcriptionJobId.store("t-earlier");
    done = false;
    UploadQueue::shared().enqueue(again, [&] { done = true; });
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(u.uploads.count(Route::transcription), 1u);
    EXPECT_TRUE(done);
}

TEST(UploadRunTest, ARecordingGivenUpIsKeptAsideAndTheUserTold) {
    auto shown = notifications();
    UploadEnvironment u;
    u.uploads.refuseNext(Route::transcription, 422);
    bool done = false;
    auto rec = recording(u.blobs());
    UploadQueue::shared().enqueue(rec, [&] { done = true; });
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    shown->waitUntilIdle();
    EXPECT_TRUE(loggedContaining("recordingFailed|failure_giveup"));
    EXPECT_FALSE(done) << "the completion is for an uploaded recording";
    EXPECT_TRUE(queueFiles().empty());
    const auto keptAt = *AudioRecordingWorkItem::failedDirectory() / "meeting.m4a";
    EXPECT_TRUE(fs::exists(keptAt));
    EXPECT_FALSE(fs::exists(rec->path()));
    ASSERT_EQ(shown->delivered().size(), 1u);
    EXPECT_NE(shown->delivered()[0].content.body->find(keptAt.string()), std::string::npos);
}

TEST(UploadRunTest, ALargeRecordingIsWarnedAboutAndStillUploaded) {
    UploadEnvironment u;
    struct Case {
        std::uintmax_t bytes;
        const char* warning;
    };
    const Case cases[] = {
        {100u * 1024 * 1024, nullptr},
        {static_cast<std::uintmax_t>(100.5 * 1024 * 1024), "largeTranscriptionFile:100.5"},
    };
    for (const auto& c : cases) {
        auto rec = recording(u.blobs(), std::to_string(c.bytes) + ".m4a");
        fs::resize_file(rec->path(), c.bytes); // sparse
        rec->transcriptionJobId.store("t-known"); // nothing is sent
        bool done = false;
        UploadQueue::shared().enqueue(rec, [&] { done = true; });
        ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
        EXPECT_TRUE(done);
        if (c.warning) {
            EXPECT_TRUE(wasLogged(c.warning, "audio recording has transcription size of 100.5MB"));
        } else {
            EXPECT_FALSE(loggedContaining("largeTranscriptionFile"));
        }
    }
}

TEST(UploadRunTest, ARecordingThatFailsInPassingIsTriedAgainAfterLongerAndLongerPauses) {
    EXPECT_EQ(BaseWorkItem::retryPause(1), 5.0);
    EXPECT_EQ(BaseWorkItem::retryPause(2), 10.0);
    EXPECT_EQ(BaseWorkItem::retryPause(4), 40.0);
    EXPECT_EQ(BaseWorkItem::retryPause(8), 300.0);
    EXPECT_EQ(BaseWorkItem::retryPause(1000), 300.0);

    auto clock = velmora::platform::sim::SimulatedClock::current();
    clock->freeze();
    UploadEnvironment u;
    u.uploads.refuseNext(Route::transcription, 500, 2);
    bool done = false;
    UploadQueue::shared().enqueue(recording(u.blobs()), [&] { done = true; });
    ASSERT_TRUE(u.uploads.waitFor(Route::transcription, 1));
    ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
    clock->advance(4.9);
    ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
    EXPECT_EQ(u.uploads.count(Route::transcription), 1u) << "not again within 5 seconds";
    clock->advance(0.1);
    ASSERT_TRUE(u.uploads.waitFor(Route::transcription, 2));
    ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
    clock->advance(9.9);
    ASSERT_TRUE(UploadQueueAccess::waitUntilPostponed(1));
    EXPECT_EQ(u.uploads.count(Route::transcription), 2u) << "then not within 10 more";
    clock->advance(0.1);
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(u.uploads.count(Route::transcription), 3u);
    EXPECT_TRUE(done);
    clock->resume();
}

// Captured events keep coming while batches fill, wait, leave and finish, and
// while the queue stops and starts again: a serial freed by a finished batch
// is taken by the next one, and every event still reaches the backend once.
TEST(UploadRunTest, EventsCapturedWhileBatchesComeAndGoAreEachSentOnce) {
    auto clock = velmora::platform::sim::SimulatedClock::current();
    clock->freeze();
    UploadEnvironment u;
    std::vector<std::string> markers;
    std::atomic<bool> capturing{true};
    std::thread ticker([&] {
        // The clock moves on beside the capture, so waiting batches fall due
        // at any point of it.
        while (capturing.load()) {
            clock->advance(UploadQueue::capturedBatchWait / 4);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 1 + round % 13; ++i) {
            markers.push_back("c" + std::to_string(markers.size()));
            UploadQueue::shared().enqueueCaptured(markedEvent(markers.back()));
        }
        if (round % 4 == 0) {
            const auto trigger = markedEvent("c" + std::to_string(markers.size()), Kind::seen, "d" + std::to_string(round));
            markers.push_back(*trigger->metadata.load()["marker"].string());
            UploadQueue::shared().enqueue(moment({snapshotWithFile(u.blobs(), "d" + std::to_string(round))}, trigger));
        }
        if (round % 37 == 11) UploadQueueAccess::stopSoon();
        if (round % 37 == 13) UploadQueueAccess::startSoon();
        if (round % 5 == 0) UploadQueueAccess::settle();
    }
    capturing = false;
    ticker.join();
    UploadQueueAccess::start();
    clock->advance(UploadQueue::capturedBatchWait + 1);
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle(std::chrono::seconds(60)));
    auto accepted = u.uploads.acceptedEventMarkers();
    std::sort(accepted.begin(), accepted.end());
    std::sort(markers.begin(), markers.end());
    std::vector<std::string> missing, twice;
    std::set_difference(markers.begin(), markers.end(), accepted.begin(), accepted.end(), std::back_inserter(missing));
    for (std::size_t i = 1; i < accepted.size(); ++i)
        if (accepted[i] == accepted[i - 1]) twice.push_back(accepted[i]);
    EXPECT_TRUE(missing.empty()) << missing.size() << " events lost, the first " << (missing.empty() ? "" : missing[0]);
    EXPECT_TRUE(twice.empty()) << twice.size() << " events sent twice, the first " << (twice.empty() ? "" : twice[0]);
    EXPECT_TRUE(queueFiles().empty());
    clock->resume();
}
