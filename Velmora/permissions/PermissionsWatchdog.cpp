#include "Velmora/permissions/PermissionsWatchdog.h"

#include "Velmora/app/SettingsManager.h"
#include "Velmora/permissions/PermissionsChecker.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app {

PermissionsWatchdog& PermissionsWatchdog::shared() {
    static PermissionsWatchdog* watchdog = new PermissionsWatchdog(); // never released: timers hold it
    return *watchdog;
}

PermissionsWatchdog::PermissionsWatchdog(Intervals intervals) : intervals_(intervals), queue_(".RequiredPerms") {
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
    requiredPermissions.send(testInProcess());
    // The full test may wait for a child process: never on the caller's thread.
    queue_.async([this] {
        updatePermissions();
        if (isComplete(requiredPermissions.value())) {
            enterGrantedMode();
        } else {
            startTimer(intervals_.missing, &PermissionsWatchdog::pollWhileMissing);
        }
    });
}

PermissionsWatchdog::~PermissionsWatchdog() {
    queue_.sync([this] { stopTimer(); });
}

PermissionMap PermissionsWatchdog::testInProcess() const {
    PermissionMap map = requiredPermissions.value();
    for (auto& [permission, granted] : map) granted = PermissionsChecker::isGranted(permission);
    return map;
}

PermissionMap PermissionsWatchdog::checkPermissions() const {
    PermissionMap map = testInProcess();
    if (isComplete(map)) {
        Log::debug("all permissions satisfied");
        return map;
    }
    const auto child = PermissionsChecker::probeInChildProcess();
    for (auto& [permission, granted] : map) {
        if (auto it = child.find(permission); it != child.end()) granted = it->second;
    }
    Log::debug([&] { return "required permissions: " + describe(map); });
    return map;
}

void PermissionsWatchdog::updatePermissions() {
    queue_.sync([this] {
        const auto fresh = checkPermissions();
        const auto current = requiredPermissions.value();
        for (const auto& [permission, granted] : fresh) {
            const auto it = current.find(permission);
            if (it != current.end() && it->second == granted) continue;
            Log::debug([&] {
                return "value for " + std::string(rawValue(permission)) + " did not match " + describe(fresh) + " " +
                       describe(current);
            });
            requiredPermissions.send(fresh);
            return;
        }
    });
}

// On queue_. A timer fires only while it is the running one.
void PermissionsWatchdog::startTimer(double interval, Handler handler) {
    stopTimer();
    timer_ = ++timersStarted_;
    schedule(timer_, interval, handler);
}

// On queue_.
void PermissionsWatchdog::schedule(int timer, double interval, Handler handler) {
    queue_.asyncAfter(interval, [this, timer, interval, handler] {
        if (timer_ != timer) return;
        (this->*handler)();
        if (timer_ == timer) schedule(timer, interval, handler);
    });
}

// On queue_.
void PermissionsWatchdog::stopTimer() { timer_ = 0; }

// On queue_.
void PermissionsWatchdog::pollWhileMissing() {
    updatePermissions();
    if (isComplete(requiredPermissions.value())) {
        stopTimer();
        enterGrantedMode();
    }
}

// On queue_: the browser extension is no longer required in this process.
void PermissionsWatchdog::enterGrantedMode() {
    auto map = requiredPermissions.value();
    map.erase(Permission::plugin);
    requiredPermissions.send(map);
    startTimer(intervals_.granted, &PermissionsWatchdog::recheckWhileGranted);
}

// On queue_.
void PermissionsWatchdog::recheckWhileGranted() {
    updatePermissions();
    if (!isComplete(requiredPermissions.value())) {
        stopTimer();
        startTimer(intervals_.missing, &PermissionsWatchdog::pollWhileMissing);
    }
}

} // namespace velmora::app
