#pragma once
// Sets up crash reporting at the very start of the launch, keeps the reported
// user and feature flags in step with the signed-in profile, and writes what
// the reporter knows about the previous run into the log.
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class CrashReporter {
public:
    static constexpr int appHangThresholdMillis = 10000;
    static constexpr const char* networkBreadcrumbs = "network-breadcrumbs";

    static CrashReporter& shared();

    // Once, before the backend client and the main coordinator exist.
    void start();
    // The launch phase ends here, not after a fixed time.
    void markLaunchCompleted();

    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

private:
    CrashReporter() = default;
    Cancellable profileSubscription_;
};

} // namespace velmora::app
