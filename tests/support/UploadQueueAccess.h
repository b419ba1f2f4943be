#pragma once
// Drives the upload queue's start and stop directly and waits for them, for
// tests that need the queue running (or not) whatever the sign-in state says.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"

namespace zudevoz::test {

struct UploadQueueAccess {
    // Waits for the starts, stops and enqueues asked for so far.
    static void settle() {
        auto& q = UploadQueue::shared();
        q.dQState_.sync([] {});
        q.enqueDQ_.sync([] {});
    }
    // As at a launch: nobody signed in since, the stored session not read back yet.
    static void launchedAfresh() {
        auto& q = UploadQueue::shared();
        velmora::AuthRepository::shared().authState.send(velmora::AuthState::notSignedIn());
        velmora::AuthRepository::shared().storedSessionRead.send(false);
        settle();
        std::lock_guard o(q.ownerLock_);
        q.lastOwner_.reset();
        q.accountKnown_ = false;
    }
    static void start() {
        UploadQueue::shared().start();
        settle();
    }
    static void stop() {
        UploadQueue::shared().stop();
        settle();
    }
    // While held the runner takes nothing, so what is enqueued stays in the
    // to-do list for a test to look at.
    static void hold(bool on) {
        UploadQueue::shared();
        UploadQueue::holdForTesting(on);
    }
    // Asks for a start or a stop without waiting for it.
    static void startSoon() { UploadQueue::shared().start(); }
    static void stopSoon() { UploadQueue::shared().stop(); }
    static int runLoops() {
        std::lock_guard g(UploadQueue::shared().lock_);
        return UploadQueue::shared().runners_;
    }
    static void startHeld() {
        hold(true);
        start();
    }
    // True once the runner waits with nothing of the signed-in account left
    // in the to-do list (false after `timeout`).
    static bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        auto& q = UploadQueue::shared();
        return waitFor(timeout, [&] {
            if (!runnerWaits()) return false;
            const auto owner = q.signedInOwner();
            std::lock_guard g(q.lock_);
            std::lock_guard t(q.todoLock_);
            bool waiting = false;
            for (const auto& item : q.todo_) waiting = waiting || (owner && item->owner() == *owner);
            return !waiting && !q.inHand_;
        });
    }
    // An operation on the queue's operation queue that ends only when opened
    // (or cancelled by a stop): the runner's wait at the end of a phase
    // waits for it, so what happened meanwhile is all that is on disk.
    class Gate : public velmora::AsyncOperation {
    public:
        void main() override {}
        void open() {
            if (!opened_.exchange(true) && !isFinished()) finish();
        }
        void cancel() override {
            AsyncOperation::cancel();
            if (isExecuting()) open();
        }

    private:
        std::atomic<bool> opened_{false};
    };
    static std::shared_ptr<Gate> closeGate() {
        auto gate = std::make_shared<Gate>();
        UploadQueue::shared().opQ_.addOperation(gate);
        return gate;
    }
    // Operations added and not finished, gates included.
    static std::size_t operationsLeft() { return UploadQueue::shared().opQ_.operationCount(); }
    // What a kill takes with it: everything the queue holds in memory. Only
    // with the runner resting or stopped.
    static void forgetAsAKillWould() {
        auto& q = UploadQueue::shared();
        std::lock_guard g(q.lock_);
        {
            std::lock_guard t(q.todoLock_);
            q.todo_.clear();
        }
        q.backlog_.clear();
        q.unreadable_.clear();
        {
            std::lock_guard o(q.ownerLock_);
            q.waitingForAccount_.clear();
        }
        std::lock_guard r(q.restoredIdsLock_);
        q.restoredEventIds_.clear();
    }
    // Waits until the runner holds no item (false after `timeout`): held or
    // stopped, it takes no other.
    static bool waitUntilEmptyHanded(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        auto& q = UploadQueue::shared();
        return waitFor(timeout, [&] {
            std::lock_guard g(q.lock_);
            return !q.inHand_;
        });
    }
    // The runner waits for a signal, with no item in hand.
    static bool resting() {
        if (!runnerWaits()) return false;
        auto& q = UploadQueue::shared();
        std::lock_guard g(q.lock_);
        return !q.inHand_;
    }
    // Waits until the runner rests while `count` items wait out a pause.
    static bool waitUntilPostponed(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        auto& q = UploadQueue::shared();
        return waitFor(timeout, [&] {
            if (!runnerWaits()) return false;
            std::lock_guard g(q.lock_);
            std::lock_guard t(q.todoLock_);
            const auto postponed = std::count_if(q.todo_.begin(), q.todo_.end(), [](const auto& i) { return !i->isDue(); });
            return static_cast<std::size_t>(postponed) == count && !q.inHand_;
        });
    }

private:
    // The runner waits for a signal (it may still hold an item).
    static bool runnerWaits() {
        auto& q = UploadQueue::shared();
        std::lock_guard w(q.waitLock_);
        return q.idle_ && !q.signalled_;
    }
    // Settles and checks `condition` until it holds (false after `timeout`).
    template <class Condition>
    static bool waitFor(std::chrono::milliseconds timeout, Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            settle();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

} // namespace zudevoz::test
