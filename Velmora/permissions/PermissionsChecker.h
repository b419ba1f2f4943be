#pragma once
// How each grant is tested, how the settings pane of each is opened, and how
// a fresh copy of the application is asked for the state of the grants.
// Nothing here asks the user, except the access requests made before the
// microphone and screen-recording panes open (once per run).
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Velmora/permissions/Permission.h"

namespace velmora::app {

class PermissionsChecker {
public:
    PermissionsChecker() = delete;

    static constexpr std::chrono::seconds probeTimeout{5};
    static constexpr const char* probeSwitch = "-checkPermissions";

    // The pane of each permission; the plugin has none (empty text).
    static const std::map<Permission, std::string>& settingsPaneURLs();
    // Read by the full-disk-access chain, in order.
    static constexpr const char* fullDiskAccessProbeFiles[] = {"/Library/Preferences/com.apple.TimeMachine.plist",
                                                               "/Library/Application Support/com.apple.TCC/TCC.db"};
    // <home>/Library/Safari/CloudTabs.db, worked out once per process.
    static const std::filesystem::path& cloudTabsDatabase();

    // In-process tests: synchronous, no prompt, no side effect but logging.
    static bool isGranted(Permission permission);
    static bool isAccessibilityGranted();
    static bool isScreenRecordingGranted();
    // May open a database and read up to five files; never prompts.
    static bool isFullDiskAccessGranted();
    // The capture device's audio authorisation is "authorized" (3).
    static bool isMicrophoneGranted();
    // Some browser extension has reported to this process.
    static bool isPluginGranted();

    // Opens the permission's settings pane; for the microphone and screen
    // recording the system is asked for access first, once per run. The
    // plugin has no pane: nothing happens.
    static void openSystemSettings(Permission permission);

    // Runs the application again with "-checkPermissions" (an argument list,
    // no shell) and reads its report through a pipe. Blocks until the report
    // is read or probeWait() has passed; a report that comes later is
    // dropped. The map always holds `plugin`, from this process's own test.
    static PermissionMap probeInChildProcess();
    // Folds a report into `map`: "<raw value>: YES" lines; other values are
    // not granted, unknown names, the plugin and malformed lines are skipped.
    static void applyProbeReport(const std::string& report, PermissionMap& map);

    // The program the probe runs: this executable unless set (tests point it
    // at the built program); nothing restores the default.
    static void setProbeExecutable(std::optional<std::filesystem::path> executable);
    static std::filesystem::path probeExecutable();
    // How long the probe waits for the report: probeTimeout unless set
    // (a busy test machine starts the fresh copy slowly).
    static void setProbeWait(std::chrono::milliseconds wait);
    static std::chrono::milliseconds probeWait();
};

} // namespace velmora::app
