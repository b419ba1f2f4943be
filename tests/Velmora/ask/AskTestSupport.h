#pragma once
// Helpers of the Ask tests: the clock the test moves on, and JSON texts of the backend's thread records.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/sim/SimulatedClock.h"
#include "support/MainQueue.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora::test {

// The simulated desktop's clock, frozen for the test: advance() moves it on
// and runs the main-queue work of the timers that came due.
class FrozenClock {
public:
    FrozenClock() : clock_(platform::sim::SimulatedClock::current()) { clock_->freeze(); }
    ~FrozenClock() { clock_->resume(); }
    void advance(std::int64_t ms) {
        clock_->advance(static_cast<double>(ms) / 1000.0);
        drainMainQueue();
    }
    std::size_t pending() const { return clock_->pendingTimers(); }
    FrozenClock* operator->() { return this; }

private:
    std::shared_ptr<platform::sim::SimulatedClock> clock_;
};

inline std::string sourceJSON(const std::string& id, const std::string& type = "snapshot", const std::string& title = "Doc",
                              const std::string& extra = "", const std::string& date = "2024-05-01T10:00:00.000Z") {
    return R"({"id": ")" + id + R"(", "type": ")" + type + R"(", "title": ")" + title +
           R"(", "date": ")" + date + R"(", "application": "com.apple.Safari", "deep_link": "https://example.com/)" + id +
           R"(", "reference_id": "ref-)" + id + "\"" + extra + "}";
}

inline std::string messageJSON(const std::string& id, const std::string& role, const std::string& text, const std::string& date,
                               const std::string& owner = R"({"name": "Ada", "is_me": true})", const std::string& sources = "[]") {
    std::string out = R"({"id": ")" + id + R"(", "role": ")" + role + R"(", "text": ")" + text + R"(", "date": ")" + date +
                      R"(", "owner": )" + owner;
    if (role != "user") out += R"(, "sources": )" + sources;
    return out + "}";
}

inline std::string referenceJSON(const std::string& id, const std::string& type = "file") {
    return R"({"id": ")" + id + R"(", "name": "Name )" + id + R"(", "application": "com.apple.finder", "type": ")" + type +
           R"(", "deepLink": "file:///Users/ada/)" + id + "\"}";
}

// A thread's details answer; the parts given replace the defaults.
struct ThreadJSON {
    std::string id = "t1";
    std::string title = "Trip";
    std::string uAt = "2024-05-01T10:00:00Z";
    std::string pinned = "false";
    std::string owner = R"({"name": "Ada", "is_me": true})";
    std::string messages = "[]";
    std::string references = "[]";
    std::string invites = "[]";
    std::string links; // none when empty

    std::string text() const {
        std::string out = R"({"thread": {"id": ")" + id + R"(", "title": ")" + title + R"(", "u_at": ")" + uAt +
                          R"(", "pinned": )" + pinned + R"(, "owner": )" + owner + R"(, "messages": )" + messages +
                          R"(, "references": )" + references + R"(}, "invites": )" + invites;
        if (!links.empty()) out += R"(, "links": )" + links;
        return out + "}";
    }
    JSON json() const { return JSON::parse(text()); }
};

inline std::string partialJSON(const std::string& id, const std::string& uAt, bool pinned = false, bool isMe = true,
                               const std::string& title = "") {
    return R"({"id": ")" + id + R"(", "title": ")" + title + R"(", "u_at": ")" + uAt + R"(", "pinned": )" +
           (pinned ? "true" : "false") + R"(, "owner": {"name": "Ada", "is_me": )" + (isMe ? "true" : "false") + "}}";
}

} // namespace velmora::test
