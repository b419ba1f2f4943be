#include "VelmoraKit/core/AsyncOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using velmora::AsyncOperation;
using velmora::DispatchQueue;
using velmora::OperationQueue;

namespace {

// Finishes `delay` seconds after main() returns, from another thread, and
// records how many such operations are in flight at once.
struct InFlight {
    std::atomic<int> now{0};
    std::atomic<int> peak{0};
    void enter() {
        int n = now.fetch_add(1) + 1;
        int p = peak.load();
        while (n > p && !peak.compare_exchange_weak(p, n)) {
        }
    }
    void leave() { now.fetch_sub(1); }
};

class DelayedOperation : public AsyncOperation {
public:
    DelayedOperation(DispatchQueue& timers, InFlight& inFlight, double delay)
        : timers_(timers), inFlight_(inFlight), delay_(delay) {}

    std::atomic<int> mainCalls{0};
    std::atomic<bool> executingInMain{false};

    void main() override {
        mainCalls.fetch_add(1);
        executingInMain = isExecuting() && !isFinished();
        inFlight_.enter();
        timers_.asyncAfter(delay_, [this] {
            inFlight_.leave();
            finish();
        });
    }

private:
    DispatchQueue& timers_;
    InFlight& inFlight_;
    double delay_;
};

// Finishes only when told to.
class HeldOperation : public AsyncOperation {
public:
    std::atomic<int> mainCalls{0};
    std::latch started{1};
    void main() override {
        mainCalls.fetch_add(1);
        started.count_down();
    }
};

} // namespace

TEST(AsyncOperationTest, MovesFromReadyToExecutingToFinished) {
    DispatchQueue timers("opTimers");
    InFlight inFlight;
    auto op = std::make_shared<DelayedOperation>(timers, inFlight, 0.0);
    EXPECT_TRUE(op->isAsynchronous());
    EXPECT_FALSE(op->isExecuting());
    EXPECT_FALSE(op->isFinished());

    OperationQueue queue;
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(op->executingInMain.load());
    EXPECT_EQ(op->mainCalls.load(), 1);
    EXPECT_FALSE(op->isExecuting());
    EXPECT_TRUE(op->isFinished());
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(AsyncOperationTest, CancelledBeforeStartFinishesWithoutMain) {
    // Started directly.
    HeldOperation direct;
    direct.cancel();
    direct.start();
    EXPECT_TRUE(direct.isFinished());
    EXPECT_FALSE(direct.isExecuting());
    EXPECT_EQ(direct.mainCalls.load(), 0);

    // Waiting behind a running operation in a queue of one: it does not wait for the slot.
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto blocker = std::make_shared<HeldOperation>();
    auto waiting = std::make_shared<HeldOperation>();
    queue.addOperation(blocker);
    queue.addOperation(waiting);
    blocker->started.wait();
    waiting->cancel();
    for (auto until = std::chrono::steady_clock::now() + 20s; !waiting->isFinished() && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_EQ(waiting->mainCalls.load(), 0);
    EXPECT_FALSE(blocker->isFinished());

    blocker->finish(); // from this thread, not the queue's
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(blocker->isFinished());
}

TEST(AsyncOperationTest, LimitCountsOperationsUntilFinishNotUntilMainReturns) {
    // Two at a time, each finishing a second after main() returns: the third
    // has to wait for a finish, so all three take two seconds or more.
    DispatchQueue timers("opTimers", DispatchQueue::Attributes::concurrent);
    InFlight inFlight;
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(2);
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 2);

    std::vector<std::shared_ptr<DelayedOperation>> ops;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        ops.push_back(std::make_shared<DelayedOperation>(timers, inFlight, 1.0));
        queue.addOperation(ops.back());
    }
    queue.waitUntilAllOperationsAreFinished();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_GE(elapsed, 2s);
    EXPECT_EQ(inFlight.peak.load(), 2);
    for (auto& op : ops) {
        EXPECT_TRUE(op->isFinished());
        EXPECT_EQ(op->mainCalls.load(), 1);
    }
}

TEST(AsyncOperationTest, CancelAllFinishesWaitingOnesAndLeavesRunningOnesToFinish) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto running = std::make_shared<HeldOperation>();
    std::vector<std::shared_ptr<HeldOperation>> waiting;
    queue.addOperation(running);
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(std::make_shared<HeldOperation>());
        queue.addOperation(waiting.back());
    }
    running->started.wait();
    queue.cancelAllOperations();
    EXPECT_TRUE(running->isCancelled());
    EXPECT_FALSE(running->isFinished()); // cancel only asks; the operation ends itself
    running->finish();
    queue.waitUntilAllOperationsAreFinished();
    for (auto& op : waiting) {
        EXPECT_TRUE(op->isFinished());
        EXPECT_EQ(op->mainCalls.load(), 0);
    }
}

TEST(AsyncOperationTest, QueueReleasesFinishedOperationsAndRefusesSecondAdd) {
    OperationQueue queue;
    auto op = std::make_shared<HeldOperation>();
    std::weak_ptr<HeldOperation> watch = op;
    queue.addOperation(op);
    queue.addOperation(op); // ignored: already in this queue
    op->started.wait();
    EXPECT_EQ(queue.operationCount(), 1u);
    op->finish();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(op->mainCalls.load(), 1);
    op.reset();
    // The worker that started it lets go once its start() has returned, which
    // may be after the finish.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!watch.expired() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(watch.expired());
}
