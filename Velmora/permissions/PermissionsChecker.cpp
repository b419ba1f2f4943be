#include "Velmora/permissions/PermissionsChecker.h"

#include "Platform/PermissionStore.h"
#include "Zudevoz/browser/BrowserRegister.h"

namespace velmora::app {

using platform::PermissionStore;
using platform::PrivacyService;

bool PermissionsChecker::isGranted(Permission permission) {
    switch (permission) {
    case Permission::accessibility: return isAccessibilityGranted();
    case Permission::screenRecording: return isScreenRecordingGranted();
    case Permission::fullDiskAccess: return isFullDiskAccessGranted();
    case Permission::microphone: return isMicrophoneGranted();
    case Permission::plugin: return isPluginGranted();
    }
    return false;
}

bool PermissionsChecker::isAccessibilityGranted() { return PermissionStore::shared()->isGranted(PrivacyService::accessibility); }
bool PermissionsChecker::isScreenRecordingGranted() { return PermissionStore::shared()->isGranted(PrivacyService::screenCapture); }
bool PermissionsChecker::isFullDiskAccessGranted() { return PermissionStore::shared()->isGranted(PrivacyService::fullDiskAccess); }
bool PermissionsChecker::isMicrophoneGranted() { return PermissionStore::shared()->isGranted(PrivacyService::microphone); }
bool PermissionsChecker::isPluginGranted() { return zudevoz::BrowserRegister::anyExists(); }

} // namespace velmora::app
