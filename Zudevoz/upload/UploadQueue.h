#pragma once
// The persistent upload queue: the one place through which moments and
// batches of activity events leave for the backend. Producers hand it their
// data; it turns the data into work items whose files survive a restart and
// keeps them in its to-do list, oldest first.
//
// The queue starts when a user signs in or the backend becomes available and
// stops when the user signs out or the backend is gone. While capture is
// paused it takes no moments or event batches: their snapshot files are
// deleted instead.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Subject.h"

namespace zudevoz {

class BaseWorkItem;
class Collection;
class Event;

namespace test {
struct UploadQueueAccess;
}

class UploadQueue {
public:
    enum class State { started, stopping, stopped };
    static std::string_view rawValue(State state);
    static std::optional<State> stateFromRaw(std::string_view text);

    static UploadQueue& shared();

    // Every work item added to the to-do list, grown, reset or changing state.
    static velmora::PassthroughSubject<std::shared_ptr<BaseWorkItem>>& publisher();
    // Sends every waiting item, oldest first, on the publisher.
    static void getInitialState();

    // The next serial continues after the highest one on disk.
    void configure();
    State state() const;
    // Started; false while stopping or stopped, before sign-in and after sign-out.
    bool isStarted() const;
    bool shouldStop() const;
    std::int64_t nextSerial() const;

    // Each returns at once and does nothing unless the queue is started; the
    // work item is made later on the enqueuing queue. The batch is copied.
    void enqueue(const std::shared_ptr<Collection>& moment);
    void enqueue(const std::vector<std::shared_ptr<Event>>& events);

    // The items waiting, oldest first, once the enqueues made so far are done.
    std::vector<std::shared_ptr<BaseWorkItem>> todo();

private:
    friend struct test::UploadQueueAccess;
    UploadQueue();

    // Both asynchronous, one after another on the state queue.
    void start();
    void stop();
    // Under lock_.
    void readNextSerialFromDisk();
    // The common step of the enqueues, on the enqueuing queue.
    void enqueueItem(const std::function<void()>& pausedAction, const std::function<std::shared_ptr<BaseWorkItem>()>& producer);

    mutable std::recursive_mutex lock_; // state_, nextSerial_, the making of items
    State state_ = State::stopped;
    std::int64_t nextSerial_ = 0;
    std::mutex todoLock_; // taken after lock_, before an item's own lock
    std::deque<std::shared_ptr<BaseWorkItem>> todo_;
    velmora::DispatchQueue dQState_;
    velmora::DispatchQueue enqueDQ_;
    velmora::Cancellable serviceAvailabilitySubscription_;
    velmora::Cancellable authStateSubscription_;
};

} // namespace zudevoz
