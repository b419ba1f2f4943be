#pragma once
// Collects the activity events the event log publishes, for tests that look
// at what a component raised.
#include <mutex>
#include <string>
#include <vector>

#include "Zudevoz/events/Events.h"

namespace zudevoz::test {

class EventRecorder {
public:
    EventRecorder() {
        token_ = Events::publisher().sink([this](const std::shared_ptr<Event>& e) {
            std::lock_guard g(lock_);
            events_.push_back(e);
        });
    }
    // Every event published so far, once the log has handled what was raised.
    std::vector<std::shared_ptr<Event>> events() const {
        Events::waitUntilIdle();
        std::lock_guard g(lock_);
        return events_;
    }
    std::vector<std::shared_ptr<Event>> named(const std::string& rawName) const {
        std::vector<std::shared_ptr<Event>> out;
        for (const auto& e : events())
            if (e->name.rawValue() == rawName) out.push_back(e);
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : events()) out.emplace_back(e->name.rawValue());
        return out;
    }
    void clear() {
        Events::waitUntilIdle();
        std::lock_guard g(lock_);
        events_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Event>> events_;
    velmora::Cancellable token_;
};

} // namespace zudevoz::test
