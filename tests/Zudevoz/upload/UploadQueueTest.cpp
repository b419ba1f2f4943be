#include <gtest/gtest.h>

#include "VelmoraKit/cloud/Cloud.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/CaptureEnvironment.h"
#include "support/UploadQueueAccess.h"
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

struct Fixture {
    Fixture() {
        clearQueueDir();
        UploadQueueAccess::stop();
        UploadQueueAccess::start();
    }
    ~Fixture() { Zudevoz::shared().setPaused(false); }
    CaptureEnvironment env;
};

} // namespace

TEST(UploadQueueTest, NumberingContinuesAfterTheHighestSerialOnDisk) {
    CaptureEnvironment env;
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
        for (const auto& f : c.files) writeAll(queueDir() / f, "[]");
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
    EXPECT_EQ(item->item, m);
    EXPECT_EQ(UploadQueue::shared().nextSerial(), 2);
    EXPECT_EQ(queueFiles(), std::set<std::string>{"1.txt"});
    EXPECT_EQ(JSON::parse(readAll(queueFile(1))), JSON::parse(*m->toJSON().rawString())) << "the moment's JSON alone";
    ASSERT_EQ(published.items.size(), 1u);
    EXPECT_EQ(published.items[0], todo[0]);
}

TEST(UploadQueueTest, EventBatchesJoinTheBatchStillWaiting) {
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

    // A moment after the batch gets the next serial of its own.
    UploadQueue::shared().enqueue(moment({}));
    EXPECT_EQ(UploadQueue::shared().todo().size(), 2u);
    EXPECT_EQ(queueFiles(), (std::set<std::string>{"1.txt", "2.txt"}));
}

TEST(UploadQueueTest, WhilePausedMomentsAndBatchesAreDroppedWithTheirSnapshotFiles) {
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

    Zudevoz::shared().setPaused(false);
    UploadQueue::shared().enqueue(moment({snapshotWithFile(f.env.blobs.path(), "d3")}));
    EXPECT_EQ(UploadQueue::shared().todo().size(), 1u);
    EXPECT_EQ(queueFiles(), std::set<std::string>{"1.txt"});
}

TEST(UploadQueueTest, AStoppedQueueTakesNothingAndDeletesNothing) {
    Fixture f;
    UploadQueueAccess::stop();
    EXPECT_EQ(UploadQueue::shared().state(), UploadQueue::State::stopped);
    EXPECT_TRUE(UploadQueue::shared().shouldStop());
    auto shot = snapshotWithFile(f.env.blobs.path(), "d1");
    UploadQueue::shared().enqueue(moment({shot}));
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});
    UploadQueueAccess::settle();
    waitForRemovals();
    EXPECT_TRUE(UploadQueue::shared().todo().empty());
    EXPECT_TRUE(queueFiles().empty());
    EXPECT_TRUE(std::filesystem::exists(screenshotPath(*shot)));
}

TEST(UploadQueueTest, FollowsSignInAndTheBackendsAvailability) {
    CaptureEnvironment env;
    UploadQueueAccess::settle();
    EXPECT_TRUE(UploadQueue::shared().isStarted()) << "made while signed in";

    env.signOut();
    UploadQueueAccess::settle();
    EXPECT_EQ(UploadQueue::shared().state(), UploadQueue::State::stopped);
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});
    EXPECT_TRUE(UploadQueue::shared().todo().empty());

    env.signIn();
    UploadQueueAccess::settle();
    EXPECT_TRUE(UploadQueue::shared().isStarted());

    auto available = velmora::Cloud::shared().serviceAvailable.load();
    available->send(false);
    UploadQueueAccess::settle();
    EXPECT_FALSE(UploadQueue::shared().isStarted()) << "the backend is gone";
    available->send(true);
    UploadQueueAccess::settle();
    EXPECT_TRUE(UploadQueue::shared().isStarted());
}

TEST(UploadQueueTest, StatesReadFromTheirTexts) {
    for (auto s : {UploadQueue::State::started, UploadQueue::State::stopping, UploadQueue::State::stopped})
        EXPECT_EQ(UploadQueue::stateFromRaw(UploadQueue::rawValue(s)), s);
    EXPECT_FALSE(UploadQueue::stateFromRaw("Started"));
}

TEST(UploadQueueTest, InitialStateSendsWhatWaitsOldestFirst) {
    Fixture f;
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event()});
    UploadQueue::shared().enqueue(moment({}));
    auto todo = UploadQueue::shared().todo();
    Published published;
    UploadQueue::getInitialState();
    EXPECT_EQ(published.items, todo);
}
