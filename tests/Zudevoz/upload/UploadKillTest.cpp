// Kills at the points of an item's life where the backend has answered and
// the item has not finished: the queue folder is taken as the kill leaves it,
// the queue forgets what it held in memory, and a new start reads the folder
// back. Whatever the backend had answered before the kill must not reach it
// again, and nothing may be lost.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "VelmoraKit/cloud/Cloud.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/TempDir.h"
#include "support/UploadFixtures.h"

namespace upload_kill_test {

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using Route = velmora::test::UploadBackend::Route;
using Kind = Event::Name::Kind;
namespace fs = std::filesystem;

namespace {

template <class F> bool settledWithin(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::shared_ptr<AudioRecording> recordingOfTheRun(const fs::path& folder) {
    const auto file = folder / "meeting.m4a";
    writeAll(file, "audio of the meeting");
    return std::make_shared<AudioRecording>(QUrl::fromLocalFile(QString::fromStdString(file.string())), std::vector<JSON>{},
                                            "2024-01-01T10:00:00+01:00", "2024-01-01T10:30:00+01:00",
                                            velmora::MeetingPlatform::zoom, 1800, false, std::string("Weekly"),
                                            std::nullopt, std::nullopt);
}

// Holds the runner at the end of the phase whose request of `route` comes
// first, once that request's answer has been taken in.
struct AfterTheAnswer {
    AfterTheAnswer(UploadEnvironment& u, Route route) : u(u) {
        u.uploads.onAccepted([this, route](const velmora::test::UploadBackend::Received& r) {
            std::lock_guard g(lock);
            if (r.route == route && !gate) gate = UploadQueueAccess::closeGate();
        });
    }
    // The gate stays closed: the stop that ends the run cancels it.
    ~AfterTheAnswer() { u.uploads.onAccepted({}); }
    // The answer's completion has run: only the gate is left.
    bool reached() {
        return settledWithin([&] {
            std::lock_guard g(lock);
            return gate && UploadQueueAccess::operationsLeft() == 1;
        });
    }
    UploadEnvironment& u;
    std::mutex lock;
    std::shared_ptr<UploadQueueAccess::Gate> gate;
};

// After the kill: the queue's memory gone, the folder as the kill left it,
// and a start that drains it.
void startAgainFrom(const fs::path& leftByTheKill) {
    UploadQueueAccess::stop();
    UploadQueueAccess::forgetAsAKillWould();
    clearQueueDir();
    fs::copy(leftByTheKill, queueRoot(), fs::copy_options::recursive);
    UploadQueueAccess::hold(false);
    UploadQueueAccess::start();
}

std::map<std::string, int> timesAccepted(const velmora::test::UploadBackend& uploads) {
    std::map<std::string, int> times;
    for (const auto& marker : uploads.acceptedEventMarkers()) ++times[marker];
    return times;
}

} // namespace

TEST(UploadKillTest, WhatTheBackendAnsweredBeforeAKillIsNeverSentAgain) {
    struct Point {
        const char* name;
        // Hands the work over and waits for the point; false when it never came.
        std::function<bool(UploadEnvironment&)> reach;
        std::map<std::string, int> events; // markers, each accepted once in all
        std::map<Route, std::size_t> requests;
    };
    const Point points[] = {
        {"a batch's answer taken in, its phase not ended",
         [](UploadEnvironment& u) {
             AfterTheAnswer at(u, Route::event);
             UploadQueue::shared().enqueue(std::vector{markedEvent("a"), markedEvent("b"), markedEvent("c")});
             return at.reached();
         },
         {{"a", 1}, {"b", 1}, {"c", 1}},
         {{Route::event, 1}}},
        {"a moment's answer taken in, its phase not ended",
         [](UploadEnvironment& u) {
             AfterTheAnswer at(u, Route::moment);
             UploadQueue::shared().enqueue(moment({snapshotWithFile(u.blobs(), "d1")}, markedEvent("t", Kind::seen, "d1")));
             return at.reached();
         },
         {{"t", 1}},
         {{Route::moment, 1}, {Route::snapshot, 1}}},
        {"a recording's answer taken in, its phase not ended",
         [](UploadEnvironment& u) {
             AfterTheAnswer at(u, Route::transcription);
             UploadQueue::shared().enqueue(recordingOfTheRun(u.blobs()), [] {});
             return at.reached();
         },
         {},
         {{Route::transcription, 1}}},
        // As capture hands them over: the moment first, then its trigger
        // joins a batch that waits to fill.
        {"a moment sent its trigger, the batch holding it still waits",
         [](UploadEnvironment& u) {
             auto trigger = markedEvent("t", Kind::seen, "d1");
             UploadQueue::shared().enqueueCaptured(markedEvent("a"));
             UploadQueue::shared().enqueue(moment({snapshotWithFile(u.blobs(), "d1")}, trigger));
             UploadQueue::shared().enqueueCaptured(trigger);
             return u.uploads.waitFor(Route::moment, 1) && UploadQueueAccess::waitUntilPostponed(1);
         },
         {{"a", 1}, {"t", 1}},
         {{Route::moment, 1}}},
        {"a batch sent a trigger, the moment holding it still waits",
         [](UploadEnvironment& u) {
             auto trigger = markedEvent("t", Kind::seen, "d1");
             // The runner takes nothing after the batch.
             velmora::Cancellable token = UploadQueue::publisher().sink([](const std::shared_ptr<BaseWorkItem>& item) {
                 if (item->className() == "EventWorkItem" && item->state() == BaseWorkItem::State::succeeded)
                     UploadQueueAccess::hold(true);
             });
             UploadQueue::shared().enqueue(std::vector{markedEvent("a"), trigger});
             UploadQueue::shared().enqueue(moment({snapshotWithFile(u.blobs(), "d1")}, trigger));
             return settledWithin([&] {
                 return u.uploads.count(Route::event) == 1 && UploadQueueAccess::resting() && queueFiles().size() == 1;
             });
         },
         {{"a", 1}, {"t", 1}},
         {{Route::moment, 1}}},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        UploadEnvironment u;
        UploadQueueAccess::start();
        velmora::test::TempDir leftByTheKill;
        {
            ASSERT_TRUE(point.reach(u));
            UploadQueueAccess::settle();
            fs::copy(queueRoot(), leftByTheKill.path(), fs::copy_options::recursive);
            UploadQueueAccess::stop();
        }
        startAgainFrom(leftByTheKill.path());
        ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
        EXPECT_EQ(timesAccepted(u.uploads), point.events);
        for (const auto& [route, count] : point.requests) EXPECT_EQ(u.uploads.count(route), count) << velmora::test::UploadBackend::path(route);
        EXPECT_TRUE(queueFiles().empty());
    }
    UploadQueueAccess::hold(false);
}

// Captured events are on disk once handed over (the enqueue done), a line of
// the batch's journal each: a kill then loses none, and sends none twice.
TEST(UploadKillTest, CapturedEventsHandedOverBeforeAKillAreAllSentOnce) {
    UploadEnvironment u(/*run=*/false);
    std::map<std::string, int> expected;
    for (int i = 0; i < 25; ++i) {
        const auto marker = "c" + std::to_string(i);
        expected[marker] = 1;
        UploadQueue::shared().enqueueCaptured(markedEvent(marker));
    }
    UploadQueueAccess::settle();
    velmora::test::TempDir leftByTheKill;
    fs::copy(queueRoot(), leftByTheKill.path(), fs::copy_options::recursive);
    startAgainFrom(leftByTheKill.path());
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(timesAccepted(u.uploads), expected);
    EXPECT_TRUE(queueFiles().empty());
}

// A moment's trigger left in two files by an earlier run: the batch read back
// first sends it, and a kill comes before the moment is read back. The
// moment's copy still must not send it again.
TEST(UploadKillTest, ATriggerSentFromOneFileOfAnEarlierRunIsNotSentFromTheOtherAfterAKill) {
    UploadEnvironment u(/*run=*/false);
    UploadQueueAccess::stop();
    auto trigger = markedEvent("t", Kind::seen, "d1");
    EventWorkItem::make({markedEvent("a"), trigger}, 1, kOwner);
    MomentWorkItem::make(moment({snapshotWithFile(u.blobs(), "d1")}, trigger), 2, kOwner);
    UploadQueueAccess::forgetAsAKillWould();

    // The runner takes nothing after the batch.
    velmora::Cancellable token = UploadQueue::publisher().sink([](const std::shared_ptr<BaseWorkItem>& item) {
        if (item->className() == "EventWorkItem" && item->state() == BaseWorkItem::State::succeeded) UploadQueueAccess::hold(true);
    });
    UploadQueueAccess::hold(false);
    UploadQueueAccess::start();
    ASSERT_TRUE(settledWithin([] { return UploadQueueAccess::resting() && queueFiles().count("1.txt") == 0; }));
    token.cancel();
    velmora::test::TempDir leftByTheKill;
    fs::copy(queueRoot(), leftByTheKill.path(), fs::copy_options::recursive);
    startAgainFrom(leftByTheKill.path());
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(timesAccepted(u.uploads), (std::map<std::string, int>{{"a", 1}, {"t", 1}}));
    ASSERT_EQ(u.uploads.count(Route::moment), 1u);
    EXPECT_FALSE(u.uploads.received(Route::moment)[0].json["moment"]["triggered_by"]["event_id"].stringValue().empty());
    EXPECT_TRUE(queueFiles().empty()) << "nothing left once the folder is drained";
}

}  // namespace upload_kill_test
