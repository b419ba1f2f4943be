#pragma once
// How long a queue's last worker waits for work before it ends.
//
// A queue whose work comes back every few seconds, a little after its worker
// ended on the idle time, makes and ends a thread for each round of work. So
// when work comes back to a queue whose worker ended, the queue keeps its next
// worker for twice the pause it just saw, at most `longest` idle times, and
// the rhythm finds a worker waiting (a flush every minute included). A worker
// kept that long which still finds nothing to do ends, and leaves the queue to
// the plain idle time again; a pause longer than `longest` idle times is no
// rhythm worth a waiting thread.
// Surplus workers of a concurrent queue always end on the plain idle time.
//
// The clock is the caller's: the queue passes steady_clock times, tests their own.
#include <algorithm>
#include <chrono>
#include <optional>

namespace velmora::detail {

class WorkerKeep {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    // The most a worker is kept waiting, in plain idle times.
    static constexpr int longest = 30;

    // How long the queue's last worker waits for work, given the plain idle time.
    Duration idleTime(Duration plain) const { return std::max(plain, kept_); }

    // A worker idle since `idleSince` ends at `now`, having waited `waited`.
    void ended(Clock::time_point idleSince, Clock::time_point now, Duration waited, Duration plain) {
        // Kept that long in vain: the work has stopped or comes back more slowly.
        if (waited > plain) kept_ = Duration::zero();
        lastEnd_ = now;
        lastIdleSince_ = idleSince;
    }

    // A worker starts at `now` for work that arrived.
    void started(Clock::time_point now, Duration plain) {
        if (!lastEnd_) return;
        const Duration pause = now - lastIdleSince_;
        lastEnd_.reset();
        if (pause > longest * plain) return;
        kept_ = std::min(std::max(kept_, 2 * pause), longest * plain);
    }

private:
    Duration kept_ = Duration::zero();
    std::optional<Clock::time_point> lastEnd_;
    Clock::time_point lastIdleSince_{};
};

} // namespace velmora::detail

namespace velmora {

// Tests: the queues made while one of these lives count their workers' idle
// time on a clock the test moves on instead of the machine's (destroy them
// before it). One at a time.
class DrivenIdleClock {
public:
    DrivenIdleClock();
    ~DrivenIdleClock();
    DrivenIdleClock(const DrivenIdleClock&) = delete;
    DrivenIdleClock& operator=(const DrivenIdleClock&) = delete;

    // Moves the clock on once those queues run no block. Before this returns,
    // every idle worker whose idle time has passed is no longer its queue's
    // (its thread ends right after), and the others wait on.
    void advance(std::chrono::milliseconds by);
};

} // namespace velmora
