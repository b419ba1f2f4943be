#include "VelmoraKit/system/Notifications.h"

#include <future>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoraKit/core/DispatchQueue.h"
#include "support/RecentLog.h"

using velmora::Notification;
using velmora::VelmoraNotifications;

namespace {

// Holds blocks until the test runs them, like a queue that has not got to them yet.
struct HeldQueue {
    std::vector<std::function<void()>> blocks;
    void async(std::function<void()> block) { blocks.push_back(std::move(block)); }
    void drain() {
        auto pending = std::move(blocks);
        for (auto& b : pending) b();
    }
};

} // namespace

TEST(NotificationsTest, NamesAreTheCasesOwnTexts) {
    std::set<std::string_view> names;
    for (int i = 0; i < VelmoraNotifications::caseCount; ++i) {
        const auto c = static_cast<VelmoraNotifications::Case>(i);
        names.insert(VelmoraNotifications::notification(c));
        EXPECT_EQ(VelmoraNotifications::fromRaw(VelmoraNotifications::rawValue(c)), c);
    }
    EXPECT_EQ(names.size(), 23u);
    EXPECT_EQ(VelmoraNotifications::rawValue(VelmoraNotifications::unBlockItem), "unBlockItem");
    EXPECT_EQ(VelmoraNotifications::rawValue(VelmoraNotifications::veTurnedOffApplication), "veTurnedOffApplication");
    EXPECT_EQ(VelmoraNotifications::rawValue(VelmoraNotifications::markdownSourceClicked), "markdownSourceClicked");
    EXPECT_EQ(VelmoraNotifications::fromRaw("microphoneOn"), VelmoraNotifications::microphoneOn);
    for (auto text : {"MicrophoneOn", "microphoneon", "microphoneOn ", ""}) {
        EXPECT_EQ(VelmoraNotifications::fromRaw(text), std::nullopt) << text;
    }
}

TEST(NotificationsTest, ObserversWithoutQueueRunOnThePostingThreadBeforePostReturns) {
    std::vector<std::string> seen;
    std::thread::id observerThread;
    auto on = VelmoraNotifications::observe(VelmoraNotifications::microphoneOn, [&](const Notification& n) {
        observerThread = std::this_thread::get_id();
        const auto* app = n.value<std::string>("app");
        seen.push_back("on:" + (app ? *app : std::string("?")));
    });
    auto off = VelmoraNotifications::observe(VelmoraNotifications::microphoneOff,
                                             [&](const Notification&) { seen.push_back("off"); });

    std::thread poster([] {
        VelmoraNotifications::post(VelmoraNotifications::microphoneOn, nullptr,
                                   VelmoraNotifications::UserInfo{{"app", std::string("us.zoom.xos")}});
    });
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(observerThread, posterId);
    VelmoraNotifications::post(VelmoraNotifications::pausedUpdated);
    VelmoraNotifications::post(VelmoraNotifications::microphoneOff);
    EXPECT_EQ(seen, (std::vector<std::string>{"on:us.zoom.xos", "off"}));

    VelmoraNotifications::remove(on);
    VelmoraNotifications::remove(off);
    VelmoraNotifications::post(VelmoraNotifications::microphoneOn);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(NotificationsTest, ObjectFilterMatchesThePostedPointerOnly) {
    int mine = 0, other = 0;
    std::vector<const void*> senders;
    auto token = VelmoraNotifications::observe(VelmoraNotifications::pillNotification, &mine, nullptr,
                                               [&](const Notification& n) {
                                                   senders.push_back(n.sender);
                                                   EXPECT_EQ(*std::any_cast<int*>(n.object), 7);
                                               });
    mine = 7;
    VelmoraNotifications::post(VelmoraNotifications::pillNotification, &other);
    VelmoraNotifications::post(VelmoraNotifications::pillNotification);
    VelmoraNotifications::post(VelmoraNotifications::pillNotification, &mine);
    EXPECT_EQ(senders, (std::vector<const void*>{&mine}));
    VelmoraNotifications::remove(token);
}

TEST(NotificationsTest, QueuedObserversRunOnTheirQueueAndNotAfterRemoval) {
    HeldQueue queue;
    int runs = 0;
    auto token = VelmoraNotifications::observe(VelmoraNotifications::windowRemoved, nullptr, &queue,
                                               [&](const Notification& n) {
                                                   ++runs;
                                                   EXPECT_EQ(*n.value<std::uint32_t>("windowId"), 42u);
                                               });
    VelmoraNotifications::post(VelmoraNotifications::windowRemoved, nullptr,
                               VelmoraNotifications::UserInfo{{"windowId", std::uint32_t{42}}});
    EXPECT_EQ(runs, 0);
    queue.drain();
    EXPECT_EQ(runs, 1);

    VelmoraNotifications::post(VelmoraNotifications::windowRemoved, nullptr,
                               VelmoraNotifications::UserInfo{{"windowId", std::uint32_t{42}}});
    VelmoraNotifications::remove(token);
    queue.drain();
    EXPECT_EQ(runs, 1);
}

TEST(NotificationsTest, ObserverMayRemoveItselfWhileBeingDelivered) {
    int runs = 0;
    VelmoraNotifications::ObserverToken token;
    token = VelmoraNotifications::observe(VelmoraNotifications::recordingStateChanged, [&](const Notification&) {
        ++runs;
        VelmoraNotifications::remove(token);
    });
    VelmoraNotifications::post(VelmoraNotifications::recordingStateChanged);
    VelmoraNotifications::post(VelmoraNotifications::recordingStateChanged);
    EXPECT_EQ(runs, 1);
}

TEST(NotificationsTest, PostWithoutObserversStillLogs) {
    VelmoraNotifications::post(VelmoraNotifications::newSpaceVisited);
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "posting newSpaceVisited"));
}

TEST(NotificationsTest, DeliveryOnADispatchQueue) {
    velmora::DispatchQueue queue(".NotificationsTest");
    std::promise<bool> onQueue;
    auto token = VelmoraNotifications::observe(VelmoraNotifications::enterMeeting, nullptr, &queue,
                                               [&](const Notification&) { onQueue.set_value(queue.isCurrent()); });
    VelmoraNotifications::post(VelmoraNotifications::enterMeeting);
    auto result = onQueue.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(result.get());
    VelmoraNotifications::remove(token);
}
