#include "Velmora/shell/CrashReporter.h"

#include "Platform/CrashReporting.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

namespace {

// The reporter's user and flags from one value of the current profile.
void report(const std::shared_ptr<Profile>& profile) {
    auto reporting = platform::CrashReporting::shared();
    reporting->clearFeatureFlags();
    if (!profile) return;
    reporting->setUser(profile->id, profile->email, profile->name);
    for (const auto& feature : profile->featureAccess.value()) reporting->addFeatureFlag(feature);
}

} // namespace

CrashReporter& CrashReporter::shared() {
    static auto* reporter = new CrashReporter(); // profiles may be published while the process ends
    return *reporter;
}

void CrashReporter::start() {
    auto reporting = platform::CrashReporting::shared();
    auto configuration = reporting->loadConfiguration();
    configuration.appHangThresholdMillis = appHangThresholdMillis;
    configuration.launchDurationMillis = 0;
    configuration.reportBackgroundAppHangs = true;
    configuration.plugins.emplace_back(networkBreadcrumbs);

    // The current profile is delivered at once; signing out leaves the last identity but no flags.
    profileSubscription_ = Profile::current().load()->sink([](const std::shared_ptr<Profile>& profile) { report(profile); });
    report(Profile::current().load()->value());

    reporting->start(configuration);
    if (const auto last = reporting->lastRunInfo()) {
        Log::debug("last run info exists");
        if (last->crashed) Log::error("startAfterCrash", "velmora starting after crash");
        if (last->crashedDuringLaunch) {
            Log::error("crashedDuringLaunch", [&] {
                return "velmora starting after " + std::to_string(last->consecutiveLaunchCrashes) + " consecutive launch crashes";
            });
        }
    }
}

void CrashReporter::markLaunchCompleted() { platform::CrashReporting::shared()->markLaunchCompleted(); }

} // namespace velmora::app
