#pragma once
// The usage events recorded while an instance lives, as (command, metadata text) pairs.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VelmoraKit/core/Telemetry.h"

namespace velmora::test {

class RecordedEvents {
public:
    using Entry = std::pair<telemetry::Command, std::map<std::string, std::string>>;

    RecordedEvents()
        : subscription_(Telemetry::eventsPublisher().sink([this](const Telemetry::Event& e) {
              std::map<std::string, std::string> data;
              for (const auto& [k, v] : e.data) data[k] = v.stringValue();
              std::lock_guard guard(lock_);
              events_.emplace_back(e.command, std::move(data));
          })) {}

    std::vector<Entry> all() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::vector<Entry> of(telemetry::Command command) const {
        std::vector<Entry> out;
        for (auto& e : all()) {
            if (e.first == command) out.push_back(e);
        }
        return out;
    }
    void clear() {
        std::lock_guard guard(lock_);
        events_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<Entry> events_;
    Cancellable subscription_;
};

} // namespace velmora::test
