#pragma once
// The process-wide poller of the required permissions: it publishes which of
// them are granted, testing every second while one is missing and every five
// minutes once all are granted, and publishes only when the map changes.
#include "Velmora/permissions/Permission.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class PermissionsWatchdog {
public:
    static constexpr double fastPollInterval = 1.0;
    static constexpr double slowPollInterval = 300.0;

    // Made on first use; the first map is published before this returns.
    static PermissionsWatchdog& shared();

    // Keys are the required permissions. New maps arrive on the watchdog's queue.
    CurrentValueSubject<PermissionMap> requiredPermissions{PermissionMap{}};

    // The freshly tested map over the current keys, not published.
    PermissionMap checkPermissions() const;
    // Tests and publishes when the result differs; on the watchdog's queue.
    void updatePermissions();

    PermissionsWatchdog(const PermissionsWatchdog&) = delete;
    PermissionsWatchdog& operator=(const PermissionsWatchdog&) = delete;

private:
    PermissionsWatchdog();
    void startTimer(double interval);
    void poll();
    void enterGrantedMode();

    DispatchQueue queue_;
    int generation_ = 0; // on queue_: the timer that may still fire
    bool grantedMode_ = false;
};

} // namespace velmora::app
