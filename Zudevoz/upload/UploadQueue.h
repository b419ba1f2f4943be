#pragma once
// The persistent upload queue, as far as the capture side hands work to it:
// batches of events and moments, taken only while the queue runs.
#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "VelmoraKit/core/DispatchQueue.h"

namespace zudevoz {

class Event;
class Collection;

class UploadQueue {
public:
    static UploadQueue& shared();

    struct EventWorkItem {
        std::uint64_t serial;
        std::vector<std::shared_ptr<Event>> events;
    };
    struct MomentWorkItem {
        std::uint64_t serial;
        std::shared_ptr<Collection> moment;
    };
    using WorkItem = std::variant<EventWorkItem, MomentWorkItem>;

    // Started after sign-in; stopping or stopped otherwise.
    bool isStarted() const;
    void start();
    void stop();

    // Copies the batch; adds it to an event item still waiting, or to a new one.
    void enqueue(const std::vector<std::shared_ptr<Event>>& events);
    void enqueue(const std::shared_ptr<Collection>& moment);

    // The items waiting to be uploaded, oldest first (after the enqueues made so far).
    std::vector<WorkItem> todo();

private:
    UploadQueue();
    mutable std::mutex lock_;
    bool started_ = false;
    std::uint64_t nextSerial_ = 0;
    std::vector<WorkItem> todo_;
    velmora::DispatchQueue enqueuingQueue_;
};

} // namespace zudevoz
