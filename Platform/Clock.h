#pragma once
// The time of day and timers that follow it. Code whose behaviour depends on
// how much time has passed (a recording's clock, its limit, a meeting that
// ends some seconds after the microphone goes off) reads this clock instead
// of the machine's, so that the simulated desktop can move time on: a test
// or the control channel jumps an hour ahead and every timer due meanwhile
// fires, in deadline order.
#include <cstdint>
#include <functional>
#include <memory>

#include <QDateTime>

namespace velmora::platform {

class Clock {
public:
    // A scheduled timer. The clock keeps it until its last call or until it is
    // cancelled, so a one-off call needs no one to hold it.
    class Timer {
    public:
        virtual ~Timer() = default;
        // No call is started after this returns; one already started on
        // another thread may still be running.
        virtual void cancel() = 0;
        virtual bool isValid() const = 0;
    };

    virtual ~Clock() = default;

    // Now, in UTC.
    virtual QDateTime now() const = 0;
    // Calls `fire` once `seconds` of this clock have passed (and then every
    // `seconds` when `repeats`), on a thread of the clock's choosing: keep it
    // short and hand the work on. Intervals below a millisecond count as one.
    virtual std::shared_ptr<Timer> schedule(double seconds, bool repeats, std::function<void()> fire) = 0;

    // Milliseconds since the epoch.
    std::int64_t nowMilliseconds() const { return now().toMSecsSinceEpoch(); }

    // The facility in use: the simulated desktop's (which follows the
    // machine's time until told otherwise) unless another is installed.
    static std::shared_ptr<Clock> shared();
    // Null brings the default back on next use.
    static void install(std::shared_ptr<Clock> clock);
};

} // namespace velmora::platform
