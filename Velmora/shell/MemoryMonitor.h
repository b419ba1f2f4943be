#pragma once
// Keeps the application from growing without bound: once an hour it measures
// the process's physical footprint and, above 1,500,000,000 bytes while the
// user is not busy with the application, restarts it quietly.
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::app {

class MemoryMonitor {
public:
    static constexpr std::uint64_t limit = 1'500'000'000;
    static constexpr int checkPeriodSeconds = 3600;
    static constexpr double activityWindowSeconds = 300;

    // What a check asks of the system; tests give their own.
    struct System {
        std::function<std::optional<std::uint64_t>()> footprint;
        // The user was active within the window, or a recording runs.
        std::function<bool(double seconds)> isActive;
        std::function<void()> restartQuietly;
    };
    static System realSystem();

    // Main thread: the first check comes one period later.
    explicit MemoryMonitor(System system = realSystem());
    ~MemoryMonitor();

    void check();
    std::optional<std::uint64_t> footprint() const { return system_.footprint(); }
    const QTimer& timer() const { return *timer_; }

private:
    System system_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace velmora::app
