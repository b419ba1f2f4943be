#pragma once
// Timers on the platform clock (`platform::Clock`) whose calls run on a chosen
// queue, and "now" read from that clock. Code that measures how long
// something lasted or waits a number of seconds uses these, so a test or the
// simulated desktop can move time on.
//
//   timer_ = ClockTimer::scheduled(1.0, true, DispatchQueue::main(), [weak] { ... });  // every second
//   timer_.invalidate();
//   ClockTimer::after(3.0, queue, [] { ... });                                       // once, nobody holds it
#include <atomic>
#include <functional>
#include <memory>

#include <QDateTime>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora {

namespace platform {
class Clock;
}

// Now on the platform clock, in UTC.
QDateTime clockNow();

class ClockTimer {
public:
    // Invalid; holds nothing.
    ClockTimer() = default;
    // Invalidates the timer.
    ~ClockTimer();
    ClockTimer(ClockTimer&& other) noexcept = default;
    // Invalidates the timer held before.
    ClockTimer& operator=(ClockTimer&& other) noexcept;
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    // `block` runs on `queue` once `seconds` have passed on the clock (then
    // every `seconds` while `repeats`), as long as the timer is valid when the
    // block's turn comes. A one-off timer is invalid once its block has run.
    static ClockTimer scheduled(double seconds, bool repeats, DispatchQueue& queue, std::function<void()> block);
    // Runs `block` once on `queue` after `seconds`; nothing to hold or cancel.
    static void after(double seconds, DispatchQueue& queue, std::function<void()> block);

    // No block starts after this, also not one already waiting on its queue
    // (when called on that queue, or before the block's turn comes).
    void invalidate();
    bool isValid() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace velmora
