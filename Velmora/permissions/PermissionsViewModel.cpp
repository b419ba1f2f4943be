#include "Velmora/permissions/PermissionsViewModel.h"

#include "Platform/SharedApplication.h"
#include "Platform/Workspace.h"
#include "Velmora/permissions/PermissionsChecker.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

using telemetry::MDValues;

namespace {
constexpr double paneReopenDelay = 1.0;

bool systemSettingsActive() {
    const auto settings = platform::Workspace::shared()->firstApplication(PermissionsViewModel::systemSettingsBundleIdentifier);
    return settings && settings->active;
}
} // namespace

MDValues PermissionsViewModel::stepValue(Permission permission) {
    switch (permission) {
    case Permission::accessibility: return MDValues::accessibility;
    case Permission::microphone: return MDValues::microphone;
    case Permission::screenRecording: return MDValues::screen_recording;
    case Permission::fullDiskAccess: return MDValues::full_disk_access;
    case Permission::plugin: return MDValues::extension;
    }
    return MDValues::unknown;
}

std::shared_ptr<PermissionsViewModel> PermissionsViewModel::make(PermissionsWatchdog* watchdog) {
    std::shared_ptr<PermissionsViewModel> model(new PermissionsViewModel(watchdog ? *watchdog : PermissionsWatchdog::shared()));
    model->start();
    return model;
}

PermissionsViewModel::PermissionsViewModel(PermissionsWatchdog& watchdog) : watchdog_(watchdog) {
    for (auto p : {Permission::accessibility, Permission::microphone, Permission::screenRecording, Permission::fullDiskAccess,
                   Permission::plugin}) {
        flag(p).send(PermissionsChecker::isGranted(p));
    }
}

void PermissionsViewModel::start() {
    std::weak_ptr<PermissionsViewModel> weak = weak_from_this();
    // A map waiting for an active application is applied once one becomes active.
    activeObserver_ = platform::SharedApplication::shared()->addActiveObserver([weak](bool active) {
        if (!active) return;
        DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->applyPending();
        });
    });
    workspaceObserver_ = platform::Workspace::shared()->addObserver(
        platform::WorkspaceNotification::didActivateApplication, [weak](auto, const platform::RunningApplication& app) {
            if (app.bundleIdentifier != systemSettingsBundleIdentifier) return;
            DispatchQueue::main().async([weak] {
                if (auto self = weak.lock()) self->applyPending();
            });
        });
    following_ = true;
    watchdogSubscription_ = watchdog_.requiredPermissions.sink([weak](const PermissionMap& map) {
        if (auto self = weak.lock()) self->applyWatchdogMap(map);
    });
    PermissionsChecker::openSystemSettings(permission.value());
    observePermissionGrants();
}

PermissionsViewModel::~PermissionsViewModel() {
    stopFollowing();
    playerViewModel->cancelDownload();
}

void PermissionsViewModel::stopFollowing() {
    following_ = false;
    watchdogSubscription_.cancel();
    pendingMap_.reset();
    if (activeObserver_) platform::SharedApplication::shared()->removeActiveObserver(activeObserver_);
    if (workspaceObserver_) platform::Workspace::shared()->removeObserver(workspaceObserver_);
    activeObserver_ = workspaceObserver_ = 0;
}

CurrentValueSubject<bool>& PermissionsViewModel::flag(Permission p) {
    switch (p) {
    case Permission::accessibility: return accessibility;
    case Permission::microphone: return microphone;
    case Permission::screenRecording: return screenRecording;
    case Permission::fullDiskAccess: return fullDiskAccess;
    case Permission::plugin: return plugin;
    }
    return plugin;
}

int PermissionsViewModel::currentStep() {
    if (permission.value() == Permission::accessibility) return 1;
    int granted = 0;
    for (auto p : walkthroughOrder) granted += flag(p).value() ? 1 : 0;
    return granted + 1;
}

int PermissionsViewModel::requiredCount() const { return static_cast<int>(watchdog_.requiredPermissions.value().size()); }

bool PermissionsViewModel::isFollowingWatchdog() const { return following_; }

void PermissionsViewModel::applyWatchdogMap(const PermissionMap& map) {
    const bool settingsActive = systemSettingsActive();
    std::weak_ptr<PermissionsViewModel> weak = weak_from_this();
    DispatchQueue::main().async([weak, map, settingsActive] {
        auto self = weak.lock();
        if (!self || !self->isFollowingWatchdog()) return;
        if (!settingsActive && !platform::SharedApplication::shared()->isActive()) {
            // Kept, not lost: the watchdog sends only changes.
            self->pendingMap_ = map;
            return;
        }
        self->pendingMap_.reset();
        self->apply(map);
    });
}

void PermissionsViewModel::applyPending() {
    if (!pendingMap_) return;
    if (!platform::SharedApplication::shared()->isActive() && !systemSettingsActive()) return;
    auto map = std::move(*pendingMap_);
    pendingMap_.reset();
    apply(map);
}

void PermissionsViewModel::apply(const PermissionMap& map) {
    for (auto p : {Permission::plugin, Permission::accessibility, Permission::microphone, Permission::fullDiskAccess,
                   Permission::screenRecording}) {
        const auto it = map.find(p);
        const bool granted = it != map.end() && it->second;
        if (flag(p).value() != granted) flag(p).send(granted);
    }
    if (!isComplete(map)) {
        advanceToNextMissingPermission();
    } else {
        stopFollowing();
    }
}

void PermissionsViewModel::advanceToNextMissingPermission() {
    for (auto p : walkthroughOrder) {
        if (flag(p).value()) continue;
        if (p == permission.value()) return;
        permission.send(p);
        PermissionsChecker::openSystemSettings(p);
        updateVideo();
        return;
    }
}

void PermissionsViewModel::updateVideo() {
    if (playerViewModel->permission != permission.value()) playerViewModel->cancelDownload();
    playerViewModel->permission = permission.value();
    if (!playerViewModel->isVideoDownloaded()) playerViewModel->downloadVideo();
}

void PermissionsViewModel::openPrivacyAndSecurity() {
    (void)platform::Workspace::shared()->openURLWithDefaultApplication(privacyAndSecurityURL);
    std::weak_ptr<PermissionsViewModel> weak = weak_from_this();
    DispatchQueue::main().asyncAfter(paneReopenDelay, [weak] {
        if (auto self = weak.lock()) self->openCurrentPermissionSettings();
    });
}

void PermissionsViewModel::openCurrentPermissionSettings() { PermissionsChecker::openSystemSettings(permission.value()); }

void PermissionsViewModel::observePermissionGrants() {
    for (auto p : walkthroughOrder) {
        std::weak_ptr<PermissionsViewModel> weak = weak_from_this();
        cancellables_.push_back(flag(p).sink([weak, p, first = true](bool granted) mutable {
            if (std::exchange(first, false)) return;
            auto self = weak.lock();
            if (!self || !granted || self->permission.value() != p) return;
            Telemetry::recordV2(telemetry::Command::permission_gave, {{telemetry::MDKeys::source, stepValue(p)}});
        }));
    }
}

} // namespace velmora::app
