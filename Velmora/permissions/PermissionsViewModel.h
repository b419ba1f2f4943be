#pragma once
// The permission walkthrough's state: which grants the screen knows of, the
// step it asks for (the first missing one in the walkthrough's order), the
// video of that step, and the settings panes it opens. It follows the
// watchdog's maps while this application or System Settings is active; a
// map that arrives while neither is waits for one of them to become active.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "Velmora/permissions/Permission.h"
#include "Velmora/permissions/PermissionsVideoPlayerViewModel.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

class PermissionsWatchdog;

class PermissionsViewModel : public std::enable_shared_from_this<PermissionsViewModel> {
public:
    static constexpr const char* systemSettingsBundleIdentifier = "com.apple.systempreferences";
    static constexpr const char* privacyAndSecurityURL = "x-apple.systempreferences:com.apple.preference.security";
    // The steps, in the order the walkthrough asks for them.
    static constexpr std::array<Permission, 5> walkthroughOrder = {Permission::accessibility, Permission::microphone,
                                                                   Permission::screenRecording, Permission::fullDiskAccess,
                                                                   Permission::plugin};
    // The usage events' value of a step ("screen_recording", "extension", ...).
    static telemetry::MDValues stepValue(Permission permission);

    // Made on the main thread; follows `watchdog` (the shared one by
    // default) and opens the accessibility pane.
    static std::shared_ptr<PermissionsViewModel> make(PermissionsWatchdog* watchdog = nullptr);
    // Stops following the watchdog and cancels a running video download.
    ~PermissionsViewModel();

    // Granted as far as the screen knows; main thread.
    CurrentValueSubject<bool> accessibility{false};
    CurrentValueSubject<bool> microphone{false};
    CurrentValueSubject<bool> screenRecording{false};
    CurrentValueSubject<bool> fullDiskAccess{false};
    CurrentValueSubject<bool> plugin{false};
    // The current step.
    CurrentValueSubject<Permission> permission{Permission::accessibility};
    const std::shared_ptr<PermissionsVideoPlayerViewModel> playerViewModel = PermissionsVideoPlayerViewModel::make();

    CurrentValueSubject<bool>& flag(Permission permission);
    // The progress bar's step: 1 on accessibility, else the granted flags plus 1.
    int currentStep();
    // The watchdog it follows.
    PermissionsWatchdog& watchdog() const { return watchdog_; }
    // How many permissions the watchdog requires now (the progress bar's segments).
    int requiredCount() const;
    // Still following the watchdog (until a map shows everything granted).
    bool isFollowingWatchdog() const;

    // Receives a watchdog map on the thread that delivers it.
    void applyWatchdogMap(const PermissionMap& map);
    void advanceToNextMissingPermission();
    // Opens Privacy & Security, then the current step's pane a second later.
    void openPrivacyAndSecurity();
    void openCurrentPermissionSettings();
    // Points the video at the current step and fetches it unless cached.
    void updateVideo();
    // "permission_gave" when the current step's flag turns true.
    void observePermissionGrants();

    PermissionsViewModel(const PermissionsViewModel&) = delete;
    PermissionsViewModel& operator=(const PermissionsViewModel&) = delete;

private:
    explicit PermissionsViewModel(PermissionsWatchdog& watchdog);
    void start();
    // Main thread.
    void apply(const PermissionMap& map);
    void applyPending();
    void stopFollowing();

    PermissionsWatchdog& watchdog_;
    Cancellable watchdogSubscription_;
    bool following_ = false; // main thread
    std::optional<PermissionMap> pendingMap_; // main thread
    int activeObserver_ = 0;
    int workspaceObserver_ = 0;
    std::vector<Cancellable> cancellables_;
};

} // namespace velmora::app
