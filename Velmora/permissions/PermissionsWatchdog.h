#pragma once
// The process-wide poller of the required permissions: it publishes which of
// them are granted, testing every second while one is missing and every five
// minutes once all are granted, and publishes only when the map changes.
//
// The first map holds the in-process answers and is published before
// shared() returns; the first full test (which may ask a fresh copy of the
// application, for up to five seconds) runs on the watchdog's own queue, so
// the thread that first touches the watchdog never waits for a probe.
#include "Velmora/permissions/Permission.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class PermissionsWatchdog {
public:
    struct Intervals {
        double missing; // seconds between polls while a permission is missing
        double granted; // once every required permission is granted
    };
    static constexpr Intervals standardIntervals{1.0, 300.0};

    // Made on first use with the standard intervals; never released.
    static PermissionsWatchdog& shared();

    // Reads the required set from the settings and starts polling.
    explicit PermissionsWatchdog(Intervals intervals = standardIntervals);
    // Stops polling.
    ~PermissionsWatchdog();

    // Keys are the required permissions. A subscriber gets the current map at
    // once on its own thread, later maps on the watchdog's queue.
    CurrentValueSubject<PermissionMap> requiredPermissions{PermissionMap{}};

    // The freshly tested map over the current keys, not published; asks a
    // child process when an in-process test finds something missing.
    PermissionMap checkPermissions() const;
    // Tests and publishes when the result differs; from any thread, returns
    // once done (on the watchdog's queue).
    void updatePermissions();

    PermissionsWatchdog(const PermissionsWatchdog&) = delete;
    PermissionsWatchdog& operator=(const PermissionsWatchdog&) = delete;

private:
    // The in-process tests over the current keys.
    PermissionMap testInProcess() const;
    // All on queue_.
    using Handler = void (PermissionsWatchdog::*)();
    void startTimer(double interval, Handler handler);
    void schedule(int timer, double interval, Handler handler);
    void stopTimer();
    void pollWhileMissing();
    void enterGrantedMode();
    void recheckWhileGranted();

    const Intervals intervals_;
    int timer_ = 0; // the running timer's number; 0 when none runs
    int timersStarted_ = 0;
    // Last: destroyed first, so a running poll ends before anything it uses goes.
    DispatchQueue queue_;
};

} // namespace velmora::app
