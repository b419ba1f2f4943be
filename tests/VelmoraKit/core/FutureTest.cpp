#include "VelmoraKit/core/Future.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/MainQueue.h"

namespace future_test {

using namespace std::chrono_literals;
using velmora::DispatchQueue;
using velmora::Future;
using velmora::Promise;
using velmora::test::awaitFuture;
using velmora::test::drainMainQueue;

namespace {

struct TestError {
    std::string message;
    bool operator==(const TestError&) const = default;
};

using IntPromise = Promise<int, TestError>;
using IntResult = std::expected<int, TestError>;

constexpr auto kPatience = 20s;

} // namespace

TEST(FutureTest, CompletesOnceAndLaterCompletionsAreIgnored) {
    IntPromise promise;
    Future<int, TestError> future = promise.future();
    EXPECT_FALSE(future.isCompleted());
    EXPECT_FALSE(future.result().has_value());

    EXPECT_TRUE(promise.succeed(1));
    EXPECT_FALSE(promise.succeed(2));
    EXPECT_FALSE(promise.fail(TestError{"late"}));
    ASSERT_TRUE(future.result().has_value());
    EXPECT_EQ(*future.result(), IntResult(1));

    Promise<void, TestError> failing;
    EXPECT_TRUE(failing.fail(TestError{"boom"}));
    EXPECT_FALSE(failing.succeed());
    EXPECT_EQ(failing.future().result()->error().message, "boom");
}

TEST(FutureTest, CallbacksRunExactlyOnceBeforeOrAfterCompletion) {
    IntPromise promise;
    auto future = promise.future();
    std::vector<std::string> calls;
    future.onComplete([&](const IntResult& r) { calls.push_back("before:" + std::to_string(*r)); });
    future.onComplete([&](const IntResult& r) { calls.push_back("before2:" + std::to_string(*r)); });
    promise.succeed(5);
    promise.succeed(6);
    future.onComplete([&](const IntResult& r) { calls.push_back("after:" + std::to_string(*r)); });
    EXPECT_EQ(calls, (std::vector<std::string>{"before:5", "before2:5", "after:5"}));
}

TEST(FutureTest, QueuedCallbacksRunOnTheirQueue) {
    DispatchQueue queue("futureCallbacks");
    IntPromise promise;
    std::atomic<int> onQueue{0};
    std::atomic<int> calls{0};
    auto check = [&](const IntResult&) {
        if (queue.isCurrent()) onQueue.fetch_add(1);
        calls.fetch_add(1);
    };
    promise.future().onComplete(queue, check);
    std::thread([promise] { promise.succeed(3); }).join();
    promise.future().onComplete(queue, check);
    queue.sync([] {});
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(onQueue.load(), 2);

    // On the main queue: only once it is served.
    std::atomic<bool> onMain{false};
    promise.future().onComplete(DispatchQueue::main(), [&](const IntResult&) { onMain = DispatchQueue::isMainThread(); });
    ASSERT_TRUE(drainMainQueue([&] { return onMain.load(); }, kPatience));
}

TEST(FutureTest, CompletedFromManyThreadsOneWins) {
    for (int round = 0; round < 20; ++round) {
        IntPromise promise;
        std::atomic<int> callbackCalls{0};
        std::atomic<int> winners{0};
        std::atomic<int> seen{-1};
        promise.future().onComplete([&](const IntResult& r) {
            callbackCalls.fetch_add(1);
            seen = *r;
        });
        std::latch go(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                go.arrive_and_wait();
                promise.future().onComplete([&](const IntResult&) { callbackCalls.fetch_add(1); });
                if (promise.succeed(t)) winners.fetch_add(1);
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(winners.load(), 1);
        EXPECT_EQ(callbackCalls.load(), 9);
        EXPECT_EQ(seen.load(), *promise.future().result().value());
    }
}

TEST(FutureTest, WaitReturnsResultOrNothingOnTimeOut) {
    IntPromise promise;
    EXPECT_FALSE(promise.future().wait(20ms).has_value());

    DispatchQueue queue("completer");
    queue.asyncAfter(0.05, [promise] { promise.fail(TestError{"late"}); });
    auto result = promise.future().wait(kPatience);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error(), TestError{"late"});
}

TEST(FutureTest, MapAndThenChainValuesAndPassErrorsThrough) {
    IntPromise promise;
    DispatchQueue queue("chain");
    Future<std::string, TestError> chained =
        promise.future()
            .map([](const int& v) { return v * 2; })
            .then([&queue](const int& v) {
                Promise<std::string, TestError> inner;
                queue.async([inner, v] { inner.succeed("n=" + std::to_string(v)); });
                return inner.future();
            });
    promise.succeed(21);
    auto result = chained.wait(kPatience);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value(), "n=42");

    IntPromise failing;
    bool stepRan = false;
    auto failed = failing.future()
                      .map([&](const int&) {
                          stepRan = true;
                          return 0;
                      })
                      .then([&](const int&) {
                          stepRan = true;
                          return Future<void, TestError>::completed({});
                      });
    failing.fail(TestError{"no network"});
    ASSERT_TRUE(failed.isCompleted());
    EXPECT_EQ(failed.result()->error().message, "no network");
    EXPECT_FALSE(stepRan);

    // A void future maps to a value.
    auto fromVoid = Future<void, TestError>::completed({}).map([] { return 7; });
    EXPECT_EQ(fromVoid.result()->value(), 7);
}

TEST(FutureTest, CallbackForDestroyedQueueIsDropped) {
    IntPromise promise;
    std::atomic<bool> called{false};
    {
        DispatchQueue queue("gone");
        promise.future().onComplete(queue, [&](const IntResult&) { called = true; });
    }
    promise.succeed(1); // the queue is gone: nothing can run the callback
    EXPECT_FALSE(called.load());
}

TEST(FutureTest, AwaitServesTheMainQueueWhileWaiting) {
    // Completed through the main queue: a plain wait() on the main thread would time out.
    DispatchQueue worker("awaiting");
    IntPromise promise;
    worker.async([promise] { DispatchQueue::main().async([promise] { promise.succeed(9); }); });
    auto result = awaitFuture(promise.future());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value(), 9);
}

}  // namespace future_test
