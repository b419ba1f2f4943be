#include "Zudevoz/upload/UploadQueue.h"

#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Event.h"

namespace zudevoz {

using velmora::Log;

UploadQueue& UploadQueue::shared() {
    static UploadQueue* queue = new UploadQueue();
    return *queue;
}

UploadQueue::UploadQueue() : enqueuingQueue_(".UploadQueue.enqueue") {}

bool UploadQueue::isStarted() const {
    std::lock_guard g(lock_);
    return started_;
}

void UploadQueue::start() {
    std::lock_guard g(lock_);
    started_ = true;
}

void UploadQueue::stop() {
    std::lock_guard g(lock_);
    started_ = false;
}

void UploadQueue::enqueue(const std::vector<std::shared_ptr<Event>>& events) {
    if (!isStarted()) return;
    enqueuingQueue_.async([this, events] {
        Log::infoFormat("Enqueuing %@ events at %@", events.size(), velmora::iso8601(QDateTime::currentDateTimeUtc()));
        std::lock_guard g(lock_);
        for (auto& item : todo_)
            if (auto* e = std::get_if<EventWorkItem>(&item)) {
                e->events.insert(e->events.end(), events.begin(), events.end());
                return;
            }
        todo_.push_back(EventWorkItem{nextSerial_++, events});
    });
}

void UploadQueue::enqueue(const std::shared_ptr<Collection>& moment) {
    if (!isStarted()) return;
    Log::debugFormat("Enqueuing moment with %@ snapshots at %@", moment->numSnapshots(),
                     velmora::iso8601(QDateTime::currentDateTimeUtc()));
    enqueuingQueue_.async([this, moment] {
        std::lock_guard g(lock_);
        todo_.push_back(MomentWorkItem{nextSerial_++, moment});
    });
}

std::vector<UploadQueue::WorkItem> UploadQueue::todo() {
    enqueuingQueue_.sync([] {});
    std::lock_guard g(lock_);
    return todo_;
}

} // namespace zudevoz
