#include "VelmoraKit/core/AsyncOperation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "VelmoraKit/core/Log.h"

namespace velmora {

// MARK: Operation

void Operation::cancel() {
    willChangeValue("isCancelled");
    cancelled_.store(true, std::memory_order_release);
    didChangeValue("isCancelled");
}

void Operation::willChangeValue(std::string_view key) { announce(key, true); }

void Operation::didChangeValue(std::string_view key) { announce(key, false); }

bool Operation::setObserver(Observer observer) {
    std::lock_guard guard(observerLock_);
    if (observer_) return false;
    observer_ = std::move(observer);
    return true;
}

void Operation::announce(std::string_view key, bool prior) {
    Observer observer;
    {
        std::lock_guard guard(observerLock_);
        observer = observer_;
    }
    if (observer) observer(*this, key, prior);
}

// MARK: AsyncOperation

bool AsyncOperation::isExecuting() const {
    std::lock_guard guard(_lock);
    return _isExecuting;
}

bool AsyncOperation::isFinished() const {
    std::lock_guard guard(_lock);
    return _isFinished;
}

void AsyncOperation::setExecuting(bool value) {
    willChangeValue("isExecuting");
    {
        std::lock_guard guard(_lock);
        _isExecuting = value;
    }
    didChangeValue("isExecuting");
}

void AsyncOperation::setFinished(bool value) {
    willChangeValue("isFinished");
    {
        std::lock_guard guard(_lock);
        _isFinished = value;
    }
    didChangeValue("isFinished");
}

void AsyncOperation::start() {
    if (isCancelled()) {
        finish();
        return;
    }
    setFinished(false);
    setExecuting(true);
    main();
}

void AsyncOperation::run() {
    Log::error("asyncOperationRun", [] { return std::string("AsyncOperation.run() called without a subclass's own"); });
}

void AsyncOperation::finish() {
    setExecuting(false);
    setFinished(true);
}

// MARK: OperationQueue

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    mutable std::mutex lock;
    std::condition_variable allFinished;
    std::deque<std::shared_ptr<Operation>> waiting;
    std::vector<std::shared_ptr<Operation>> running;
    int maxCount = defaultMaxConcurrentOperationCount;
    DispatchQueue::Handle workers;

    // Starts what the limit allows; cancelled operations do not wait for a slot.
    void schedule() {
        std::vector<std::shared_ptr<Operation>> toStart;
        {
            std::lock_guard guard(lock);
            while (!waiting.empty()) {
                const bool slotFree = maxCount < 0 || static_cast<int>(running.size()) < maxCount;
                if (!slotFree && !waiting.front()->isCancelled()) {
                    // A cancelled one further back still starts now.
                    auto it = std::find_if(waiting.begin(), waiting.end(), [](const auto& op) { return op->isCancelled(); });
                    if (it == waiting.end()) break;
                    running.push_back(*it);
                    toStart.push_back(std::move(*it));
                    waiting.erase(it);
                    continue;
                }
                running.push_back(waiting.front());
                toStart.push_back(std::move(waiting.front()));
                waiting.pop_front();
            }
        }
        for (auto& op : toStart) {
            workers.async([op] {
                if (!op->isExecuting() && !op->isFinished()) op->start();
            });
        }
    }

    void changed(Operation& op, std::string_view key) {
        if (key == "isFinished") {
            if (!op.isFinished()) return;
            std::shared_ptr<Operation> released;
            {
                std::lock_guard guard(lock);
                auto it = std::find_if(running.begin(), running.end(), [&](const auto& r) { return r.get() == &op; });
                if (it == running.end()) return;
                released = std::move(*it);
                running.erase(it);
                if (running.empty() && waiting.empty()) allFinished.notify_all();
            }
        } else if (key != "isCancelled") {
            return;
        }
        schedule();
    }
};

OperationQueue::OperationQueue(std::string_view labelSuffix)
    : state_(std::make_shared<State>()), workers_(labelSuffix, DispatchQueue::Attributes::concurrent) {
    state_->workers = workers_.handle();
}

OperationQueue::~OperationQueue() {
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard guard(state_->lock);
        dropped.swap(state_->waiting);
    }
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard guard(state_->lock);
    return state_->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard guard(state_->lock);
        state_->maxCount = count < 0 ? defaultMaxConcurrentOperationCount : count;
    }
    state_->schedule();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) return;
    const bool observed = operation->setObserver(
        [weak = std::weak_ptr<State>(state_)](Operation& op, std::string_view key, bool prior) {
            if (prior) return;
            if (auto state = weak.lock()) state->changed(op, key);
        });
    if (!observed || operation->isExecuting() || operation->isFinished()) {
        Log::error("operationAddedTwice", [] { return std::string("an operation can be added to one queue, once"); });
        return;
    }
    {
        std::lock_guard guard(state_->lock);
        state_->waiting.push_back(std::move(operation));
    }
    state_->schedule();
}

void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<Operation>> all;
    {
        std::lock_guard guard(state_->lock);
        all.assign(state_->waiting.begin(), state_->waiting.end());
        all.insert(all.end(), state_->running.begin(), state_->running.end());
    }
    for (auto& op : all) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock guard(state_->lock);
    state_->allFinished.wait(guard, [&] { return state_->waiting.empty() && state_->running.empty(); });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard guard(state_->lock);
    return state_->waiting.size() + state_->running.size();
}

} // namespace velmora
