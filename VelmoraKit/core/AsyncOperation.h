#pragma once
// Work for an OperationQueue, and its asynchronous form: an AsyncOperation
// counts as running from start() until the subclass calls finish(), which may
// come later from any thread (a network callback, a timer), so a queue's limit
// bounds the work in flight rather than the calls that start it.
//
//   class Upload : public AsyncOperation {
//       void main() override { client.send(request, [this](auto result) { store(result); finish(); }); }
//   };
//   queue.addOperation(std::make_shared<Upload>(...));
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora {

class Operation {
public:
    Operation() = default;
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Called once by the queue, on one of its threads.
    virtual void start() = 0;
    // The work itself.
    virtual void main() = 0;

    virtual bool isAsynchronous() const { return false; }
    virtual bool isExecuting() const = 0;
    virtual bool isFinished() const = 0;

    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Marks the operation cancelled; a queued one then finishes without running
    // its work, a running one is expected to notice and finish early.
    virtual void cancel();

protected:
    // Announcements around a change of an observed property ("isExecuting",
    // "isFinished", "isCancelled"); the queue watches them.
    void willChangeValue(std::string_view key);
    void didChangeValue(std::string_view key);

private:
    friend class OperationQueue;
    using Observer = std::function<void(Operation&, std::string_view key, bool prior)>;
    // False when another queue already observes the operation.
    bool setObserver(Observer observer);
    void announce(std::string_view key, bool prior);

    std::atomic<bool> cancelled_{false};
    std::mutex observerLock_;
    Observer observer_;
};

class AsyncOperation : public Operation {
public:
    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override;
    bool isFinished() const override;

    // Cancelled before it started: finishes at once. Otherwise marks the
    // operation executing and calls main(), which starts the work and returns.
    void start() override;

    // Declared for subclasses; the base has no work and only logs when called.
    virtual void run();
    // Ends the operation: not executing, then finished. The subclass calls it
    // exactly once, from any thread, when the work is over.
    virtual void finish();

protected:
    void setExecuting(bool value);
    void setFinished(bool value);

private:
    mutable std::mutex _lock; // guards the two flags only, never held while announcing
    bool _isExecuting = false;
    bool _isFinished = false;
};

// Starts added operations in order, keeping at most maxConcurrentOperationCount
// of them running (executing and not finished). Cancelled operations waiting
// their turn are started at once, so they finish without running their work.
// The queue holds an operation until it finishes. Destroying the queue drops
// the operations not started yet; running ones are left to finish on their own.
class OperationQueue {
public:
    static constexpr int defaultMaxConcurrentOperationCount = -1; // no limit

    explicit OperationQueue(std::string_view labelSuffix = "OperationQueue");
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    // An operation belongs to one queue and is added once.
    void addOperation(std::shared_ptr<Operation> operation);
    void cancelAllOperations();
    // Blocks until every added operation has finished. Not on the main thread.
    void waitUntilAllOperationsAreFinished();
    // Operations added and not finished yet.
    std::size_t operationCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    DispatchQueue workers_;
};

} // namespace velmora
