#pragma once
// Helpers of the Ask tests: a clock the test advances for the Ask timers, and
// JSON texts of the backend's thread records.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Velmora/ask/AskTimers.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora::test {

// Installed for its lifetime: time stands still until advance() moves it, and
// due blocks run in deadline order (call order among equals) on the caller.
class ManualAskClock : public app::askTimers::Clock {
public:
    static std::shared_ptr<ManualAskClock> install() {
        auto clock = std::make_shared<ManualAskClock>();
        app::askTimers::install(clock);
        return clock;
    }
    ~ManualAskClock() override = default;

    std::int64_t nowMs() const override { return now_.load(); }
    void after(double seconds, std::function<void()> block) override {
        std::lock_guard guard(lock_);
        timers_.push_back({now_.load() + static_cast<std::int64_t>(seconds * 1000 + 0.5), next_++, std::move(block)});
    }
    void advance(std::int64_t ms) {
        const std::int64_t end = now_.load() + ms;
        for (;;) {
            Timer due;
            {
                std::lock_guard guard(lock_);
                auto it = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                    return a.at != b.at ? a.at < b.at : a.order < b.order;
                });
                if (it == timers_.end() || it->at > end) break;
                due = std::move(*it);
                timers_.erase(it);
            }
            now_ = std::max(now_.load(), due.at);
            due.block();
        }
        now_ = end;
    }
    std::size_t pending() const {
        std::lock_guard guard(lock_);
        return timers_.size();
    }

private:
    struct Timer {
        std::int64_t at = 0;
        std::uint64_t order = 0;
        std::function<void()> block;
    };
    std::atomic<std::int64_t> now_{1'000'000};
    mutable std::mutex lock_;
    std::vector<Timer> timers_;
    std::uint64_t next_ = 0;
};

// Removes the manual clock when the test ends.
struct ManualAskClockScope {
    std::shared_ptr<ManualAskClock> clock = ManualAskClock::install();
    ~ManualAskClockScope() { app::askTimers::install(nullptr); }
    ManualAskClock* operator->() const { return clock.get(); }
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
