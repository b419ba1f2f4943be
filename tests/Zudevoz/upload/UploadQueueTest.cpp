#include <gtest/gtest.h>

#include "VelmoraKit/cloud/Cloud.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/RecentLog.h"
#include "support/UploadFixtures.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;

namespace {

struct Published {
    Published() {
        token = UploadQueue::publisher().sink([this](const std::shared_ptr<BaseWorkItem>& item) { items.push_back(item); });
    }
    std::vector<std::shared_ptr<BaseWorkItem>> items;
    velmora::Cancellable token;
};

// Started with the runner held: what is enqueued stays in the to-do list.
struct Fixture {
    UploadEnvironment upload{/*run=*/false};
    CaptureEnvironment& env = upload.env;
};

std::shared_ptr<AudioRecording> recordingIn(const std::filesystem::path& folder) {
    const auto file = folder / "meeting.m4a";
    writeAll(file, "audio");
    return std::make_shared<AudioRecording>(QUrl::fromLocalFile(QString::fromStdString(file.string())),
                                            std::vector<JSON>{JSON("Ann")}, "2024-01-01T10:00:00+01:00",
                                            "2024-01-01T10:30:00+01:00", velmora::MeetingPlatform::zoom, 1800, false,
                                            std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

TEST(UploadQueueTest, NumberingContinuesAfterTheHighestSerialOnDisk) {
    Fixture f;
    struct Case {
        std::vector<std::string> files;
        std::int64_t next;
    };
    const Case cases[] = {
        {{}, 1},
        {{"1.txt", "2.txt", "10.txt"}, 11},
        {{"9.txt", "notes.txt"}, 10}, // a name without a number neither hides nor reuses a serial
        {{"3.txt", "12.json"}, 13},
    };
    for (const auto& c : cases) {
        clearQueueDir();
        for (const auto& name : c.files) writeAll(queueDir() / name, "[]");
        UploadQueueAccess::stop();
        UploadQueueAccess::start();
        EXPECT_EQ(UploadQueue::shared().nextSerial(), c.next) << testing::PrintToString(c.files);
    }
}

TEST(UploadQueueTest, AMomentIsWrittenToTheFileOfTheNextSerial) {
    Fixture f;
    Published published;
    ASSERT_EQ(UploadQueue::shared().nextSerial(), 1);
    auto trigger = event(Event::Name::Kind::seen, "d1");
    auto m = moment({snapshotWithFile(f.env.blobs.path(), "d1")}, trigger);
    UploadQueue::shared().enqueue(m);

    auto todo = UploadQueue::shared().todo();
    ASSERT_EQ(todo.size(), 1u);
    auto item = std::dynamic_pointer_cast<MomentWorkItem>(todo[0]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->serial(), 1);
    EXPECT_EQ(item->owner(), kOwner);
    EXPECT_EQ(item->item, m);
    EXPECT_EQ(UploadQueue::shared().nextSerial(), 2);
    EXPECT_EQ(queueFiles(), std::set<std::string>{"1.txt"});
    EXPECT_EQ(JSON::parse(readAll(queueFile(1))), JSON::parse(*m->toJSON().rawString())) << "the moment's JSON alone";
    ASSERT_EQ(published.items.size(), 1u);
    EXPECT_EQ(published.items[0], todo[0]);
}

TEST(UploadQueueTest, EventBatchesJoinTheBatchStillWaitingUpToItsCap) {
    Fixture f;
    Published published;
    std::vector<std::shared_ptr<Event>> first{event(), event()}, second{event(), event(), event()};
    UploadQueue::shared().enqueue(first);
    first.clear(); // the queue keeps its own copy
    UploadQueue::shared().enqueue(second);
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});

    auto todo = UploadQueue::shared().todo();
    ASSERT_EQ(todo.size(), 1u);
    auto batch = std::dynamic_pointer_cast<EventWorkItem>(todo[0]);
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->item.size(), 6u);
    for (std::size_t i = 1; i < batch->item.size(); ++i) EXPECT_LT(batch->item[i - 1]->id, batch->item[i]->id);
    EXPECT_EQ(UploadQueue::shared().nextSerial(), 2) << "one item, one serial";
    EXPECT_EQ(queueFiles(), std::set<std::string>{"1.txt"});
    auto onDisk = JSON::parse(readAll(queueFile(1)));
    ASSERT_EQ(onDisk.count(), 6u) << "the file holds every event";
    EXPECT_EQ(onDisk[5]["id"].int64Value(), batch->item[5]->id);
    EXPECT_EQ(published.items.size(), 3u) << "made once, grown twice";

    // A full batch takes no more: its file is never rewritten at a size that grows with the session.
    std::vector<std::shared_ptr<Event>> many;
    for (std::size_t i = 0; i < UploadQueue::maxBatchEvents - 6; ++i) many.push_back(event());
    UploadQueue::shared().enqueue(many);
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});
    todo = UploadQueue::shared().todo();
    ASSERT_EQ(todo.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<EventWorkItem>(todo[0])->count(), UploadQueue::maxBatchEvents);
    EXPECT_EQ(std::dynamic_pointer_cast<EventWorkItem>(todo[1])->count(), 1u);

    // A moment after the batches gets the next serial of its own; later events join the newest batch.
    UploadQueue::shared().enqueue(moment({}));
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});
    todo = UploadQueue::shared().todo();
    ASSERT_EQ(todo.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<EventWorkItem>(todo[1])->count(), 2u);
    EXPECT_EQ(queueFiles(), (std::set<std::string>{"1.txt", "2.txt", "3.txt"}));
}

TEST(UploadQueueTest, WhilePausedMomentsAndBatchesAreDroppedWithTheirSnapshotFilesButRecordingsAreKept) {
    Fixture f;
    auto shot = snapshotWithFile(f.env.blobs.path(), "d1");
    auto withSnapshot = event(Event::Name::Kind::seen, "d2");
    withSnapshot->snapshot.store(snapshotWithFile(f.env.blobs.path(), "d2"));

    Zudevoz::shared().setPaused(true);
    UploadQueue::shared().enqueue(moment({shot}));
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{withSnapshot, event()});
    EXPECT_TRUE(UploadQueue::shared().todo().empty());
    waitForRemovals();
    EXPECT_TRUE(queueFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(screenshotPath(*shot)));
    EXPECT_FALSE(std::filesystem::exists(screenshotPath(*withSnapshot->snapshot.load())));
    EXPECT_EQ(UploadQueue::shared().nextSerial(), 1);

    UploadQueue::shared().enqueue(recordingIn(f.env.blobs.path()), [] {});
    auto todo = UploadQueue::shared().todo();
    ASSERT_EQ(todo.size(), 1u) << "a recording is queued while paused";
    EXPECT_TRUE(std::dynamic_pointer_cast<AudioRecordingWorkItem>(todo[0]));

    Zudevoz::shared().setPaused(false);
    UploadQueue::shared().enqueue(moment({snapshotWithFile(f.env.blobs.path(), "d3")}));
    EXPECT_EQ(UploadQueue::shared().todo().size(), 2u);
    EXPECT_EQ(queueFiles(), (std::set<std::string>{"1.txt", "2.txt"}));
}

TEST(UploadQueueTest, AStoppedQueueStillWritesWhatItIsGiven) {
    Fixture f;
    UploadQueueAccess::stop();
    EXPECT_EQ(UploadQueue::shared().state(), UploadQueue::State::stopped);
    EXPECT_TRUE(UploadQueue::shared().shouldStop());
    auto shot = snapshotWithFile(f.env.blobs.path(), "d1");
    bool completed = false;
    UploadQueue::shared().enqueue(moment({shot}));
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});
    UploadQueue::shared().enqueue(recordingIn(f.env.blobs.path()), [&] { completed = true; });
    EXPECT_EQ(UploadQueue::shared().todo().size(), 3u);
    EXPECT_EQ(queueFiles(), (std::set<std::string>{"1.txt", "2.txt", "3.txt"}));
    waitForRemovals();
    EXPECT_TRUE(std::filesystem::exists(screenshotPath(*shot)));
    EXPECT_FALSE(completed);
}

TEST(UploadQueueTest, RunsOnlyWhileSignedInAndTheBackendAnswers) {
    Fixture f;
    EXPECT_TRUE(UploadQueue::shared().isStarted());
    auto available = velmora::Cloud::shared().serviceAvailable.load();

    f.env.signOut();
    UploadQueueAccess::settle();
    EXPECT_EQ(UploadQueue::shared().state(), UploadQueue::State::stopped);
    EXPECT_FALSE(UploadQueue::shared().signedInOwner());
    // Handed over just after sign-out, it still belongs to the account that made it.
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});
    auto todo = UploadQueue::shared().todo();
    ASSERT_EQ(todo.size(), 1u);
    EXPECT_EQ(todo[0]->owner(), kOwner);

    available->send(false);
    signInAs(kOwner);
    UploadQueueAccess::settle();
    EXPECT_FALSE(UploadQueue::shared().isStarted()) << "signed in, but the backend is gone";
    available->send(true);
    UploadQueueAccess::settle();
    EXPECT_TRUE(UploadQueue::shared().isStarted());

    available->send(false);
    UploadQueueAccess::settle();
    EXPECT_FALSE(UploadQueue::shared().isStarted());
    available->send(true);
    UploadQueueAccess::settle();
    EXPECT_TRUE(UploadQueue::shared().isStarted());
}

TEST(UploadQueueTest, StopOnAStoppedQueueDoesNothing) {
    Fixture f;
    UploadQueueAccess::stop();
    UploadQueueAccess::stop();
    EXPECT_EQ(UploadQueue::shared().state(), UploadQueue::State::stopped);
    EXPECT_FALSE(velmora::test::loggedContaining("Unexpected state"));
}

TEST(UploadQueueTest, StatesReadFromTheirTexts) {
    for (auto s : {UploadQueue::State::started, UploadQueue::State::stopping, UploadQueue::State::stopped})
        EXPECT_EQ(UploadQueue::stateFromRaw(UploadQueue::rawValue(s)), s);
    EXPECT_FALSE(UploadQueue::stateFromRaw("Started"));
}

TEST(UploadQueueTest, InitialStateSendsWhatWaitsOldestFirst) {
    Fixture f;
    {
        Published none;
        UploadQueue::getInitialState();
        EXPECT_TRUE(none.items.empty());
    }
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});
    UploadQueue::shared().enqueue(moment({}));
    auto todo = UploadQueue::shared().todo();
    Published published;
    UploadQueue::getInitialState();
    EXPECT_EQ(published.items, todo);
}

TEST(UploadQueueTest, ResetStartsEveryWaitingItemOverAndStops) {
    Fixture f;
    auto shot = snapshotWithFile(f.env.blobs.path(), "d1");
    shot->screenshotBlobId.store("b1");
    auto e = event();
    e->eventId.store("e1");
    UploadQueue::shared().enqueue(moment({shot}));
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{e});
    auto todo = UploadQueue::shared().todo();
    Published published;
    UploadQueue::shared().reset();
    UploadQueueAccess::settle();
    EXPECT_EQ(published.items.size(), 4u) << "each item's state change, then the item once more";
    EXPECT_EQ(UploadQueue::shared().todo(), todo) << "the items stay queued";
    for (const auto& item : todo) EXPECT_EQ(item->tries(), 1);
    EXPECT_FALSE(shot->screenshotBlobId.load());
    EXPECT_FALSE(e->eventId.load());
    EXPECT_EQ(UploadQueue::shared().state(), UploadQueue::State::stopped);
}
