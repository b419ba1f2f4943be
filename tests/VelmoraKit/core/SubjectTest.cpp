#include "VelmoraKit/core/Subject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/MainQueue.h"

namespace subject_test {

using namespace std::chrono_literals;
using velmora::Cancellable;
using velmora::CurrentValueSubject;
using velmora::DispatchQueue;
using velmora::PassthroughSubject;
using velmora::test::drainMainQueue;

namespace {

constexpr auto kPatience = 20s;

// Collects what a subscriber saw; safe to read once deliveries are over.
template <class T> struct Recorder {
    std::mutex lock;
    std::vector<T> values;
    auto callback() {
        return [this](const T& v) {
            std::lock_guard guard(lock);
            values.push_back(v);
        };
    }
    std::vector<T> snapshot() {
        std::lock_guard guard(lock);
        return values;
    }
};

} // namespace

TEST(SubjectTest, CurrentValueSubjectGivesCurrentValueThenUpdates) {
    CurrentValueSubject<std::string> subject("signedOut");
    EXPECT_EQ(subject.value(), "signedOut");

    Recorder<std::string> early;
    Cancellable a = subject.sink(early.callback());
    subject.send("signingIn");
    Recorder<std::string> late;
    Cancellable b = subject.sink(late.callback());
    subject.send("signedIn");

    EXPECT_EQ(subject.value(), "signedIn");
    EXPECT_EQ(early.snapshot(), (std::vector<std::string>{"signedOut", "signingIn", "signedIn"}));
    EXPECT_EQ(late.snapshot(), (std::vector<std::string>{"signingIn", "signedIn"}));
}

TEST(SubjectTest, PassthroughSubjectDeliversOnlyLaterValues) {
    PassthroughSubject<int> subject;
    subject.send(1); // nobody listens: dropped
    Recorder<int> r;
    Cancellable c = subject.sink(r.callback());
    subject.send(2);
    subject.send(3);
    EXPECT_EQ(r.snapshot(), (std::vector<int>{2, 3}));
}

TEST(SubjectTest, CancellableEndsSubscriptionByCancelDestructionOrReassignment) {
    PassthroughSubject<int> subject;
    Recorder<int> explicitCancel, destroyed, reassigned, stored, moved;

    Cancellable c1 = subject.sink(explicitCancel.callback());
    std::optional<Cancellable> c2 = subject.sink(destroyed.callback());
    Cancellable c3 = subject.sink(reassigned.callback());
    std::vector<Cancellable> bag;
    subject.sink(stored.callback()).store(bag);
    Cancellable original = subject.sink(moved.callback());
    Cancellable target = std::move(original); // the subscription lives on in `target`

    subject.send(1);
    c1.cancel();
    c1.cancel(); // twice is harmless
    c2.reset();
    c3 = Cancellable();
    original.cancel(); // moved-from: does nothing
    subject.send(2);
    bag.clear();
    subject.send(3);

    EXPECT_EQ(explicitCancel.snapshot(), std::vector<int>{1});
    EXPECT_EQ(destroyed.snapshot(), std::vector<int>{1});
    EXPECT_EQ(reassigned.snapshot(), std::vector<int>{1});
    EXPECT_EQ(stored.snapshot(), (std::vector<int>{1, 2}));
    EXPECT_EQ(moved.snapshot(), (std::vector<int>{1, 2, 3}));
}

TEST(SubjectTest, QueuedDeliveryRunsOnTheQueueInSendOrder) {
    DispatchQueue queue("subscriber");
    PassthroughSubject<int> subject;
    std::vector<int> seen; // touched only on `queue`
    std::atomic<bool> offQueue{false};
    Cancellable c = subject.sink(queue, [&](const int& v) {
        if (!queue.isCurrent()) offQueue = true;
        seen.push_back(v);
    });
    for (int i = 0; i < 1000; ++i) subject.send(i);
    std::vector<int> result = queue.sync([&] { return seen; });
    ASSERT_EQ(result.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(result[i], i);
    EXPECT_FALSE(offQueue.load());
}

TEST(SubjectTest, QueuedValuesFollowTheSubjectsOrderAcrossThreads) {
    // With sends racing on several threads, a serial-queue subscriber still ends
    // on the subject's final value, and sees each thread's values in order.
    DispatchQueue queue("ordered");
    CurrentValueSubject<std::pair<int, int>> subject({-1, -1});
    std::vector<std::pair<int, int>> seen;
    Cancellable c = subject.sink(queue, [&](const std::pair<int, int>& v) { seen.push_back(v); });
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) subject.send({t, i});
        });
    }
    for (auto& s : senders) s.join();
    auto result = queue.sync([&] { return seen; });
    ASSERT_EQ(result.size(), 1u + 4 * 300);
    EXPECT_EQ(result.front(), std::make_pair(-1, -1));
    EXPECT_EQ(result.back(), subject.value());
    std::vector<int> next(4, 0);
    for (std::size_t i = 1; i < result.size(); ++i) {
        auto [t, v] = result[i];
        EXPECT_EQ(v, next[t]++);
    }
}

TEST(SubjectTest, MainQueueDelivery) {
    CurrentValueSubject<int> subject(0);
    std::vector<int> seen;
    Cancellable c = subject.sink(DispatchQueue::main(), [&](const int& v) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        seen.push_back(v);
    });
    std::thread sender([&] {
        for (int i = 1; i <= 5; ++i) subject.send(i);
    });
    sender.join();
    EXPECT_TRUE(seen.empty()); // nothing runs before the main queue is served
    ASSERT_TRUE(drainMainQueue([&] { return seen.size() == 6; }, kPatience));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// A large value (an answer's whole text) is copied once per send, however
// many subscribers wait for it on queues; each still sees every value as it
// was sent, also when later sends came before its queue was served.
TEST(SubjectTest, ASendCopiesItsValueOnceForAllItsQueuedSubscribers) {
    struct Counted {
        std::string text;
        std::shared_ptr<std::atomic<int>> copies;
        Counted(std::string t, std::shared_ptr<std::atomic<int>> c) : text(std::move(t)), copies(std::move(c)) {}
        Counted(const Counted& other) : text(other.text), copies(other.copies) { ++*copies; }
        Counted& operator=(const Counted& other) {
            text = other.text;
            copies = other.copies;
            ++*copies;
            return *this;
        }
    };
    auto copies = std::make_shared<std::atomic<int>>(0);
    CurrentValueSubject<Counted> subject(Counted("first", copies));
    std::vector<std::string> seen[3];
    std::vector<Cancellable> subscriptions;
    for (auto& list : seen) {
        subscriptions.push_back(subject.sink(DispatchQueue::main(), [&list](const Counted& v) { list.push_back(v.text); }));
    }
    const int before = copies->load();
    subject.send(Counted("second", copies));
    subject.send(Counted("third", copies));
    EXPECT_EQ(copies->load() - before, 2) << "one copy a send";
    const int read = subject.read([](const Counted& v) { return v.text == "third" ? 1 : 0; });
    EXPECT_EQ(read, 1);
    EXPECT_EQ(copies->load() - before, 2) << "read in place";
    ASSERT_TRUE(drainMainQueue([&] { return seen[2].size() == 3; }, kPatience));
    for (const auto& list : seen) EXPECT_EQ(list, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(SubjectTest, NoCallbackForValuesQueuedBeforeCancel) {
    DispatchQueue queue("blocked");
    PassthroughSubject<int> subject;
    std::atomic<int> calls{0};
    Cancellable c = subject.sink(queue, [&](const int&) { calls.fetch_add(1); });

    std::latch release(1);
    queue.async([&] { release.wait(); }); // holds the queue while values pile up behind it
    for (int i = 0; i < 10; ++i) subject.send(i);
    c.cancel();
    release.count_down();
    queue.sync([] {});
    EXPECT_EQ(calls.load(), 0);
}

TEST(SubjectTest, CancelWaitsForCallbackRunningElsewhere) {
    DispatchQueue queue("inflight");
    PassthroughSubject<int> subject;
    std::latch started(1);
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    Cancellable c = subject.sink(queue, [&](const int&) {
        calls.fetch_add(1);
        started.count_down();
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    subject.send(1);
    subject.send(2);
    started.wait();
    c.cancel();
    EXPECT_TRUE(finished.load()); // the running callback returned before cancel() did
    queue.sync([] {});
    EXPECT_EQ(calls.load(), 1);
}

TEST(SubjectTest, CallbackMaySendToItsOwnSubject) {
    PassthroughSubject<int> subject;
    std::vector<int> chain;
    Cancellable c = subject.sink([&](const int& v) {
        chain.push_back(v);
        if (v < 5) subject.send(v + 1);
    });
    subject.send(0);
    EXPECT_EQ(chain, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SubjectTest, CallbackMayCancelItselfOrOthersAndSubscribe) {
    PassthroughSubject<int> subject;

    int selfCalls = 0;
    Cancellable self;
    self = subject.sink([&](const int&) {
        ++selfCalls;
        self.cancel();
    });

    Recorder<int> added;
    std::vector<Cancellable> more;
    Cancellable subscriber = subject.sink([&](const int& v) {
        if (v == 0) subject.sink(added.callback()).store(more);
    });

    // Cancels one registered after it, before that one gets the value.
    int victimCalls = 0;
    Cancellable victim;
    Cancellable killer = subject.sink([&](const int& v) {
        if (v == 2) victim.cancel();
    });
    victim = subject.sink([&](const int&) { ++victimCalls; });

    for (int i = 0; i < 4; ++i) subject.send(i);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(added.snapshot(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(victimCalls, 2); // 0 and 1
}

TEST(SubjectTest, CallbacksCancellingEachOtherOnTwoThreadsDoNotDeadlock) {
    DispatchQueue q1("cross1");
    DispatchQueue q2("cross2");
    PassthroughSubject<int> subject;
    std::latch bothRunning(2);
    Cancellable x, y;
    std::promise<void> xDone, yDone;
    x = subject.sink(q1, [&](const int&) {
        bothRunning.arrive_and_wait();
        y.cancel();
        xDone.set_value();
    });
    y = subject.sink(q2, [&](const int&) {
        bothRunning.arrive_and_wait();
        x.cancel();
        yDone.set_value();
    });
    subject.send(1);
    auto fx = xDone.get_future();
    auto fy = yDone.get_future();
    EXPECT_EQ(fx.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(fy.wait_for(kPatience), std::future_status::ready);
    subject.send(2); // both cancelled: nobody runs again
    q1.sync([] {});
    q2.sync([] {});
}

TEST(SubjectTest, SynchronousSubscriberNeverRunsOnTwoThreadsAtOnce) {
    PassthroughSubject<int> subject;
    std::atomic<int> active{0};
    std::atomic<int> overlaps{0};
    long total = 0; // guarded by the subscriber's one-at-a-time delivery
    Cancellable c = subject.sink([&](const int& v) {
        if (active.fetch_add(1) != 0) overlaps.fetch_add(1);
        total += v;
        active.fetch_sub(1);
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) subject.send(1);
        });
    }
    for (auto& s : senders) s.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(total, 4 * 2000); // every send had been delivered when its thread ended
}

TEST(SubjectTest, NoCallbackAfterCancelUnderContention) {
    DispatchQueue queue("contended", DispatchQueue::Attributes::concurrent, 4);
    CurrentValueSubject<int> subject(0);
    constexpr int kSubscribers = 40;
    struct Watch {
        std::atomic<bool> cancelled{false};
        std::atomic<int> lateCalls{0};
        Cancellable subscription;
    };
    std::vector<std::unique_ptr<Watch>> watches;
    for (int i = 0; i < kSubscribers; ++i) {
        auto w = std::make_unique<Watch>();
        auto callback = [w = w.get()](const int&) {
            if (w->cancelled.load()) w->lateCalls.fetch_add(1);
        };
        w->subscription = i % 2 ? subject.sink(queue, callback) : subject.sink(callback);
        watches.push_back(std::move(w));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; !stop.load(); ++i) subject.send(i);
        });
    }
    for (auto& w : watches) {
        w->subscription.cancel();
        w->cancelled = true;
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    for (auto& s : senders) s.join();
    queue.syncBarrier([] {});
    for (auto& w : watches) EXPECT_EQ(w->lateCalls.load(), 0);
}

TEST(SubjectTest, SubscriptionsOutliveTheSubject) {
    DispatchQueue queue("outlive");
    std::vector<int> seen;
    Cancellable c;
    {
        PassthroughSubject<int> subject;
        c = subject.sink(queue, [&](const int& v) { seen.push_back(v); });
        subject.send(7);
    }
    EXPECT_EQ(queue.sync([&] { return seen; }), std::vector<int>{7}); // queued before the subject died
    c.cancel();
}

}  // namespace subject_test
