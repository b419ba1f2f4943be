#pragma once
// How each grant is tested in this process. Nothing here asks the user.
#include "Velmora/permissions/Permission.h"

namespace velmora::app {

class PermissionsChecker {
public:
    PermissionsChecker() = delete;

    static bool isGranted(Permission permission);
    static bool isAccessibilityGranted();
    static bool isScreenRecordingGranted();
    static bool isFullDiskAccessGranted();
    // The capture device's audio authorisation is "authorized" (3); not
    // determined, restricted and denied are not.
    static bool isMicrophoneGranted();
    // Some browser extension has reported to this process.
    static bool isPluginGranted();
};

} // namespace velmora::app
