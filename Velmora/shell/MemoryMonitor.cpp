#include "Velmora/shell/MemoryMonitor.h"

#include "Platform/TaskInfo.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

MemoryMonitor::System MemoryMonitor::realSystem() {
    return {[] { return platform::TaskInfo::physicalFootprint(); }, [](double seconds) { return Activity::isActive(seconds); },
            [] { VelmoraKit::restart(false, true); }};
}

MemoryMonitor::MemoryMonitor(System system) : system_(std::move(system)), timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(checkPeriodSeconds * 1000);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { check(); });
    timer_->start();
    Log::debug("initialized");
}

MemoryMonitor::~MemoryMonitor() = default;

void MemoryMonitor::check() {
    const auto used = system_.footprint();
    if (!used) {
        Log::error("failGetMemoryUsage", "failed to get the memory usage");
        return;
    }
    Log::debug([&] { return "memory usage is " + std::to_string(*used) + " bytes"; });
    if (*used <= limit) return;
    // A busy user is not interrupted; the next hour tries again.
    if (system_.isActive(activityWindowSeconds)) return;
    Log::error("exceededMaximumMemoryUsage",
               [&] { return std::to_string(*used) + " exceeded memory usage of " + std::to_string(limit) + " bytes"; });
    system_.restartQuietly();
}

} // namespace velmora::app
