#include "Velmora/ask/AskTimers.h"

#include <chrono>
#include <mutex>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app::askTimers {
namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Clock>& installed() {
    static std::shared_ptr<Clock> clock;
    return clock;
}
std::shared_ptr<Clock> current() {
    std::lock_guard guard(lock());
    return installed();
}

} // namespace

std::int64_t nowMs() {
    if (auto clock = current()) return clock->nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void after(double seconds, std::function<void()> block) {
    if (auto clock = current()) {
        clock->after(seconds, std::move(block));
        return;
    }
    DispatchQueue::main().asyncAfter(seconds, std::move(block));
}

void install(std::shared_ptr<Clock> clock) {
    std::lock_guard guard(lock());
    installed() = std::move(clock);
}

} // namespace velmora::app::askTimers
