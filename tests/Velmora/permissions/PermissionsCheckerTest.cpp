// The permission tests in this process and in a fresh copy of the program:
// the report it prints, read through a pipe; the full-disk-access chain over
// the simulated desktop's protected files; the settings panes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "PermissionsTestSupport.h"
#include "Platform/sim/SimulatedPermissionStore.h"
#include "Platform/sim/SimulatedProtectedFiles.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "support/CloudTestSupport.h"
#include "support/FixtureDatabase.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::test;
using app::Permission;
using app::PermissionMap;
using app::PermissionsChecker;
using platform::AuthorizationStatus;
using platform::PrivacyService;

namespace {

std::shared_ptr<platform::sim::SimulatedPermissionStore> freshPermissions() {
    auto store = platform::sim::SimulatedPermissionStore::install();
    platform::sim::SimulatedProtectedFiles::install();
    return store;
}

TEST(PermissionsProbe, AFreshCopyOfTheProgramReportsTheDesktopsGrantsAndThisProcessKeepsItsOwnPluginTest) {
    // A loaded machine may take longer than the product's five seconds to start the copy.
    PermissionsChecker::setProbeWait(std::chrono::seconds(60));
    struct Restore {
        ~Restore() { PermissionsChecker::setProbeWait(PermissionsChecker::probeTimeout); }
    } restore;
    TempDir dir;
    auto store = freshPermissions();
    ASSERT_TRUE(store->shareWithChildProcesses(dir / "permissions.json"));
    store->set(PrivacyService::accessibility, AuthorizationStatus::authorized);
    store->set(PrivacyService::fullDiskAccess, AuthorizationStatus::authorized);
    store->set(PrivacyService::microphone, AuthorizationStatus::denied);

    EXPECT_EQ(PermissionsChecker::probeInChildProcess(), (PermissionMap{{Permission::accessibility, true},
                                                                        {Permission::screenRecording, false},
                                                                        {Permission::fullDiskAccess, true},
                                                                        {Permission::microphone, false},
                                                                        {Permission::plugin, false}}));

    // An extension that reported here counts, whatever the child says.
    zudevoz::BrowserRegister::add(std::string("com.google.Chrome"));
    store->set(PrivacyService::screenCapture, AuthorizationStatus::authorized);
    const auto map = PermissionsChecker::probeInChildProcess();
    EXPECT_TRUE(map.at(Permission::plugin));
    EXPECT_TRUE(map.at(Permission::screenRecording));
}

TEST(PermissionsProbe, ReportLinesAreTrimmedAndOnlyAnExactYESGrants) {
    struct Case {
        const char* name;
        std::string report;
        PermissionMap expected;
    };
    const PermissionMap pluginOnly{{Permission::plugin, false}};
    const Case cases[] = {
        {"five YES lines: the plugin keeps this process's value",
         probeReport(true, true, true, true, true),
         {{Permission::accessibility, true}, {Permission::screenRecording, true}, {Permission::fullDiskAccess, true},
          {Permission::microphone, true}, {Permission::plugin, false}}},
        {"no blank after the colon, blanks around name and value",
         "accessibility:YES\n   microphone  :   YES  \n\tscreenRecording : NO\n",
         {{Permission::accessibility, true}, {Permission::microphone, true}, {Permission::screenRecording, false},
          {Permission::plugin, false}}},
        {"lower case and other values are not granted", "accessibility: yes\nmicrophone: true\n",
         {{Permission::accessibility, false}, {Permission::microphone, false}, {Permission::plugin, false}}},
        {"a second colon, an unknown name and a bare word are skipped",
         "accessibility: YES: NO\ncamera: YES\nfullDiskAccess\n", pluginOnly},
        {"a later line wins", "microphone: YES\nmicrophone: NO\n",
         {{Permission::microphone, false}, {Permission::plugin, false}}},
        {"an empty report", "", pluginOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PermissionMap map = pluginOnly;
        PermissionsChecker::applyProbeReport(c.report, map);
        EXPECT_EQ(map, c.expected);
    }
}

TEST(PermissionsProbe, RunsTheProgramWithOneArgumentAndNoShellWhateverItsPath) {
    TempDir dir;
    // A folder name a shell would read as commands.
    const auto folder = dir.path() / "it's $(touch injected) `touch injected` dir";
    const auto script = writeProbeScript(folder / "velmora probe",
                                         "printf '%s|' \"$#\" \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                                         "printf '" + probeReport(true, false, true, false, false) + "'");
    ProbeProgram program(script);
    const auto map = PermissionsChecker::probeInChildProcess();

    EXPECT_EQ(TempDir::read(folder / "arguments"), "1|-checkPermissions|");
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "injected"));
    EXPECT_TRUE(map.at(Permission::accessibility));
    EXPECT_FALSE(map.at(Permission::screenRecording));
    EXPECT_TRUE(map.at(Permission::fullDiskAccess));
}

TEST(PermissionsProbe, ASilentLateOrMissingProgramLeavesOnlyThePluginAndALateReportNeverArrives) {
    TempDir dir;
    struct Case {
        const char* name;
        std::filesystem::path program;
        bool timesOut;
    };
    const Case cases[] = {
        {"writes nothing", writeProbeScript(dir / "silent", "exit 0"), false},
        {"answers after the wait", writeProbeScript(dir / "late", "echo $$ > \"$(dirname \"$0\")/late.pid\"\nexec sleep 30"),
         true},
        {"cannot be started", dir / "missing" / "velmora", true},
    };
    auto timeOuts = [] {
        const auto recent = Log::recentMessages();
        return std::count(recent.begin(), recent.end(),
                          "<wouldBeEnabledCheckTimesOut> getting permissions from process timed out");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeProgram program(c.program);
        const auto before = timeOuts();
        EXPECT_EQ(PermissionsChecker::probeInChildProcess(), (PermissionMap{{Permission::plugin, false}}));
        EXPECT_EQ(timeOuts() - before, c.timesOut ? 1 : 0);
    }
    // The late one was ended with the wait: its report can never come.
    const auto pid = std::stoi(TempDir::read(dir / "late.pid"));
    EXPECT_NE(::kill(pid, 0), 0);
}

class FullDiskAccess : public ::testing::Test {
protected:
    void SetUp() override {
        store = freshPermissions();
        files = platform::sim::SimulatedProtectedFiles::current();
    }
    std::shared_ptr<platform::sim::SimulatedPermissionStore> store;
    std::shared_ptr<platform::sim::SimulatedProtectedFiles> files;
    SimulatedHome home;
};

TEST_F(FullDiskAccess, TheChainReadsTheProtectedFilesOnlyWhileTheDesktopGrantsThem) {
    const auto cloudTabs = home / "Library/Safari/CloudTabs.db";
    const auto bookmarks = home / "Library/Safari/Bookmarks.plist";
    const auto homePrivacy = home / "Library/Application Support/com.apple.TCC/TCC.db";
    const std::filesystem::path systemFiles[] = {PermissionsChecker::fullDiskAccessProbeFiles[0],
                                                 PermissionsChecker::fullDiskAccessProbeFiles[1]};
    auto address = [](const std::filesystem::path& p) { return "file://" + p.string(); };

    // Denied: every step is tried and fails, the three home files are logged as failed.
    store->set(PrivacyService::fullDiskAccess, AuthorizationStatus::denied);
    EXPECT_FALSE(PermissionsChecker::isFullDiskAccessGranted());
    EXPECT_EQ(files->accessed(), (std::vector<std::filesystem::path>{cloudTabs, systemFiles[0], systemFiles[1], cloudTabs,
                                                                     bookmarks, homePrivacy}));
    for (const auto& f : {cloudTabs, bookmarks, homePrivacy}) {
        EXPECT_TRUE(wasLogged(std::nullopt, "failed to read content of file " + address(f))) << f;
    }

    // Granted: the system's own backup settings answer.
    store->set(PrivacyService::fullDiskAccess, AuthorizationStatus::authorized);
    files->reset();
    EXPECT_TRUE(PermissionsChecker::isFullDiskAccessGranted());
    EXPECT_EQ(files->accessed(), (std::vector<std::filesystem::path>{cloudTabs, systemFiles[0]}));

    // Granted, without the system files: the user's bookmarks answer.
    for (const auto& f : systemFiles) files->setSystemFile(f, std::nullopt);
    std::filesystem::create_directories(bookmarks.parent_path());
    std::ofstream(bookmarks) << "<plist/>";
    EXPECT_TRUE(PermissionsChecker::isFullDiskAccessGranted());
    EXPECT_TRUE(wasLogged(std::nullopt, "successfully read content of file " + address(bookmarks)));

    // Granted, with Safari's cloud tabs database: it opens, nothing is read.
    makeDatabase(cloudTabs, "CREATE TABLE cloud_tabs (tab_uuid TEXT);");
    files->reset();
    EXPECT_TRUE(PermissionsChecker::isFullDiskAccessGranted());
    EXPECT_TRUE(wasLogged(std::nullopt, "cloud tabs db worked"));
    EXPECT_EQ(files->accessed(), (std::vector<std::filesystem::path>{cloudTabs}));

    // Withdrawn again: the same database is withheld.
    store->set(PrivacyService::fullDiskAccess, AuthorizationStatus::denied);
    EXPECT_FALSE(PermissionsChecker::isFullDiskAccessGranted());
}

TEST(PermissionsSettings, OpensEachPaneAndAsksForMicrophoneAndScreenAccessOncePerRun) {
    auto store = freshPermissions();
    auto workspace = platform::sim::SimulatedWorkspace::install();
    store->setRequestAnswer(PrivacyService::microphone, AuthorizationStatus::authorized);
    const std::string prefix = "x-apple.systempreferences:com.apple.preference.security?Privacy_";
    struct Case {
        Permission permission;
        std::string pane; // empty: nothing opens
        int microphoneRequests;
        int screenRequests;
    };
    const Case cases[] = {
        {Permission::plugin, "", 0, 0},
        {Permission::accessibility, prefix + "Accessibility", 0, 0},
        {Permission::fullDiskAccess, prefix + "AllFiles", 0, 0},
        {Permission::microphone, prefix + "Microphone", 1, 0},
        {Permission::screenRecording, prefix + "ScreenCapture", 1, 1},
        {Permission::microphone, prefix + "Microphone", 1, 1},
        {Permission::screenRecording, prefix + "ScreenCapture", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(app::rawValue(c.permission)));
        const auto before = workspace->opened().size();
        PermissionsChecker::openSystemSettings(c.permission);
        const auto opened = workspace->opened();
        if (c.pane.empty()) {
            EXPECT_EQ(opened.size(), before);
        } else {
            ASSERT_EQ(opened.size(), before + 1);
            EXPECT_EQ(opened.back().url, c.pane);
        }
        EXPECT_EQ(store->requests(PrivacyService::microphone), c.microphoneRequests);
        EXPECT_EQ(store->requests(PrivacyService::screenCapture), c.screenRequests);
    }
    // The user's answer to the one prompt reaches the in-process test.
    EXPECT_TRUE(PermissionsChecker::isMicrophoneGranted());
    EXPECT_FALSE(PermissionsChecker::isScreenRecordingGranted());
}

TEST(VideoAddresses, LiveOnTheConfiguredHostAndAreCachedUnderTheRawValue) {
    CloudEnvironment env("onboarding:\n  video_host: https://videos.example\n");
    struct Case {
        Permission permission;
        const char* remote;
        const char* local;
    };
    const Case cases[] = {
        {Permission::accessibility, "https://videos.example/permissions/onboarding_accessibility.mp4", "accessibility.mp4"},
        {Permission::screenRecording, "https://videos.example/permissions/onboarding_screen_recording.mp4", "screenRecording.mp4"},
        {Permission::fullDiskAccess, "https://videos.example/permissions/onboarding_full_disk_access.mp4", "fullDiskAccess.mp4"},
        {Permission::microphone, "https://videos.example/permissions/onboarding_microphone.mp4", "microphone.mp4"},
        {Permission::plugin, "https://videos.example/permissions/onboarding_browser.mp4", "plugin.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        ASSERT_TRUE(app::videoURL(c.permission));
        EXPECT_EQ(app::videoURL(c.permission)->toString().toStdString(), c.remote);
        const auto local = app::localVideoURL(c.permission);
        ASSERT_TRUE(local);
        EXPECT_EQ(local->filename(), c.local);
        EXPECT_EQ(local->parent_path().filename(), "permissions");
    }
}

TEST(VideoAddresses, NoHostNoAddress) {
    CloudEnvironment env;
    EXPECT_FALSE(app::videoURL(Permission::microphone));
}

} // namespace
