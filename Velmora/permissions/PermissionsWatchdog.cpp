#include "Velmora/permissions/PermissionsWatchdog.h"

#include "Velmora/permissions/PermissionsChecker.h"
#include "Velmora/settings/SettingsManager.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app {

PermissionsWatchdog& PermissionsWatchdog::shared() {
    static PermissionsWatchdog* watchdog = new PermissionsWatchdog(); // never released: timers hold it
    return *watchdog;
}

PermissionsWatchdog::PermissionsWatchdog() : queue_(".RequiredPerms") {
    PermissionMap required{{Permission::accessibility, false},
                           {Permission::screenRecording, false},
                           {Permission::fullDiskAccess, false},
                           {Permission::microphone, false}};
    const auto walkthrough = VelmoraDefaults::shared()->string(rawValue(VelmoraDefaults::Keys::walkthrough));
    const bool completedOnboarding = SettingsManager::shared().completedOnboarding();
    Log::debug([&] { return "walkthrough: " + (walkthrough ? "\"" + *walkthrough + "\"" : std::string("nil")); });
    Log::debug([&] { return std::string("completedOnboarding: ") + (completedOnboarding ? "true" : "false"); });
    if (walkthrough || completedOnboarding) {
        Log::debug("plugin permission is not required");
    } else {
        Log::debug("plugin permission is required");
        required[Permission::plugin] = false;
    }
    requiredPermissions.send(required);
    requiredPermissions.send(checkPermissions());
    queue_.async([this] {
        if (isComplete(requiredPermissions.value())) {
            enterGrantedMode();
        } else {
            startTimer(fastPollInterval);
        }
    });
}

PermissionMap PermissionsWatchdog::checkPermissions() const {
    PermissionMap map = requiredPermissions.value();
    for (auto& [permission, granted] : map) granted = PermissionsChecker::isGranted(permission);
    if (isComplete(map)) {
        Log::debug("all permissions satisfied");
    } else {
        Log::debug([&] { return "required permissions: " + describe(map); });
    }
    return map;
}

void PermissionsWatchdog::updatePermissions() {
    queue_.sync([this] {
        const auto fresh = checkPermissions();
        const auto current = requiredPermissions.value();
        if (fresh == current) return;
        Log::debug([&] { return "permissions changed: " + describe(fresh) + " was " + describe(current); });
        requiredPermissions.send(fresh);
        // A change may move polling between its two speeds.
        const bool complete = isComplete(fresh);
        if (complete && !grantedMode_) {
            enterGrantedMode();
        } else if (!complete && grantedMode_) {
            grantedMode_ = false;
            startTimer(fastPollInterval);
        }
    });
}

// On queue_.
void PermissionsWatchdog::startTimer(double interval) {
    const int generation = ++generation_;
    queue_.asyncAfter(interval, [this, generation, interval] {
        if (generation != generation_) return;
        poll();
        if (generation == generation_) startTimer(interval);
    });
}

// On queue_.
void PermissionsWatchdog::poll() { updatePermissions(); }

// On queue_: the browser extension is no longer required in this process.
void PermissionsWatchdog::enterGrantedMode() {
    grantedMode_ = true;
    auto map = requiredPermissions.value();
    map.erase(Permission::plugin);
    requiredPermissions.send(map);
    startTimer(slowPollInterval);
}

} // namespace velmora::app
