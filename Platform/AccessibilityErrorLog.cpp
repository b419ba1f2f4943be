#include "Platform/AccessibilityErrorLog.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::platform {
namespace {

struct Subscribers {
    std::mutex lock;
    std::map<int, std::shared_ptr<AccessibilityErrorLog::Handler>> handlers;
    int next = 1;
};

Subscribers& subscribers() {
    static auto* s = new Subscribers;
    return *s;
}

} // namespace

int AccessibilityErrorLog::subscribe(Handler handler) {
    auto& s = subscribers();
    std::lock_guard guard(s.lock);
    s.handlers[s.next] = std::make_shared<Handler>(std::move(handler));
    return s.next++;
}

void AccessibilityErrorLog::unsubscribe(int token) {
    auto& s = subscribers();
    std::lock_guard guard(s.lock);
    s.handlers.erase(token);
}

void AccessibilityErrorLog::publish(const AccessibilityLogEntry& entry) {
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        auto& s = subscribers();
        std::lock_guard guard(s.lock);
        for (const auto& [token, handler] : s.handlers) handlers.push_back(handler);
    }
    // Outside the lock: a handler may subscribe or unsubscribe.
    for (const auto& handler : handlers) (*handler)(entry);
}

} // namespace velmora::platform
