#pragma once
// The simulated desktop's clock. It follows the machine's time (shifted by
// whatever it was moved) until it is frozen; a frozen clock only moves when
// told to. Moving it forward fires every timer due in between, in deadline
// order, each seeing the clock at its own deadline; moving it back keeps each
// timer's remaining interval.
//
// Driven by tests and by the control channel:
//   {"event": "clock", "frozen": true, "set": "2024-03-05T15:07:00-08:00", "advance": 130}
// (each key optional; applied in the order frozen: true, set, advance,
// frozen: false). A scenario's "clock" section takes the same keys.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <expected>
#include <string>

#include <QJsonObject>

#include "Platform/Clock.h"

namespace velmora::platform::sim {

class SimulatedClock final : public Clock, public std::enable_shared_from_this<SimulatedClock> {
public:
    // The first one made registers the scenario's section and event.
    SimulatedClock();
    ~SimulatedClock() override;
    // The simulated clock in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedClock> current();

    QDateTime now() const override;
    std::shared_ptr<Timer> schedule(double seconds, bool repeats, std::function<void()> fire) override;

    // Stops following the machine's time: the clock stands still at its current time.
    void freeze();
    // Follows the machine's time again from where it stands.
    void resume();
    bool isFrozen() const;
    // Moves the clock to `date`; see the top of this file.
    void set(const QDateTime& date);
    // Moves the clock forward; the due timers fire on the calling thread before this returns.
    void advance(double seconds);
    // Timers waiting to fire.
    std::size_t pendingTimers() const;

    // The keys of the control channel's "clock" event.
    std::expected<void, std::string> apply(const QJsonObject& request);

private:
    class TimerImpl;
    using Key = std::pair<std::int64_t, std::uint64_t>; // deadline, order of scheduling

    std::int64_t nowLocked() const;
    void setNowLocked(std::int64_t ms);
    // Fires, in order, the timers due up to `target`, then stands at `target`.
    void moveTo(std::int64_t target, std::unique_lock<std::mutex>& guard);
    void removeTimer(const TimerImpl* timer);
    void run();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool frozen_ = false;
    std::int64_t frozenAt_ = 0;
    std::int64_t offset_ = 0;
    std::uint64_t nextOrder_ = 0;
    std::map<Key, std::shared_ptr<TimerImpl>> timers_;
    bool stopping_ = false;
    // One move at a time: a firing timer sees the time of its deadline.
    std::mutex moving_;
    std::thread worker_;
};

} // namespace velmora::platform::sim
