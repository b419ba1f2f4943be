#pragma once
// The permission screens in the test process: a backend on 127.0.0.1 that
// serves the onboarding videos, the simulated desktop's permissions shared
// with the probe's child process, a watchdog polling quickly, a signed-in
// user (the video cache is kept only while signed in) and the style module
// failing the test on a missing asset.
#include <filesystem>

#include <QTest>

#include "../ui/controls/ControlsTestSupport.h"
#include "../ui/controls/VideoFixture.h"
#include "PermissionsTestSupport.h"
#include "Platform/Bundle.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedPermissionStore.h"
#include "Platform/sim/SimulatedProtectedFiles.h"
#include "Platform/sim/SimulatedSharedApplication.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecordedEvents.h"
#include "support/TutorialBackend.h"

namespace velmora::test {

class WalkthroughFixture : public ControlsTest {
protected:
    using Permission = app::Permission;
    using PrivacyService = platform::PrivacyService;
    using Status = platform::AuthorizationStatus;

    static constexpr const char* bookingPage = "https://velmora.example/book-a-walkthrough";
    static constexpr const char* chromeStore = "https://chrome.example/velmora";
    static constexpr const char* safariStore = "https://apps.example/velmora";

    void SetUp() override {
        ControlsTest::SetUp();
        // The source tree's assets beside a config.yaml of the test's own.
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources")) {
            if (entry.path().filename() != "config.yaml")
                std::filesystem::create_symlink(entry.path(), env.resources.path() / entry.path().filename());
        }
        platform::Bundle::setResourcesDirectory(env.resources.path());
        // Addresses on this backend: written once its port is known.
        env.resources.write("config.yaml", env.configText + "onboarding:\n  video_host: " + env.backend.baseUrl().toStdString() +
                                               "\n  walkthrough_booking: " + bookingPage +
                                               "\nbrowser_extension:\n  chrome_store: " + chromeStore +
                                               "\n  safari_store: " + safariStore + "\n");
        Config::resetForTesting();
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini"));
        store = platform::sim::SimulatedPermissionStore::install();
        ASSERT_TRUE(store->shareWithChildProcesses(dir / "permissions.json"));
        platform::sim::SimulatedProtectedFiles::install();
        workspace = platform::sim::SimulatedWorkspace::install();
        application = platform::sim::SimulatedSharedApplication::install();
        AuthRepository::shared().authState.send(AuthState::signedIn());
    }

    void TearDown() override {
        watchdog.reset();
        AuthRepository::shared().authState.send(AuthState::notSignedIn());
        ControlsTest::TearDown();
    }

    void grant(std::initializer_list<PrivacyService> services) {
        for (auto s : services) store->set(s, Status::authorized);
    }
    void grantAll() {
        grant({PrivacyService::accessibility, PrivacyService::microphone, PrivacyService::screenCapture,
               PrivacyService::fullDiskAccess});
    }
    // The watchdog the screens follow; the browser extension required unless onboarding is complete.
    app::PermissionsWatchdog& startWatchdog(bool extensionRequired = true) {
        VelmoraDefaults::shared()->set("completed_onboarding", QVariant(!extensionRequired));
        watchdog = std::make_unique<app::PermissionsWatchdog>(app::PermissionsWatchdog::Intervals{0.2, 0.5});
        return *watchdog;
    }

    // A short real video, served for `name` ("microphone", "screen_recording", ...).
    QByteArray serveVideo(const std::string& name) {
        const auto file = dir / (name + ".mp4");
        EXPECT_TRUE(writeTestVideo(file));
        const auto bytes = QByteArray::fromStdString(TempDir::read(file));
        learn.setVideo(name, bytes);
        return bytes;
    }

    std::vector<std::string> openedURLs() const {
        std::vector<std::string> urls;
        for (const auto& o : workspace->opened()) urls.push_back(o.url);
        return urls;
    }

    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        return drainMainQueue(done, timeout);
    }

    TempDir dir;
    CloudEnvironment env;
    TutorialBackend learn{env.backend};
    std::shared_ptr<platform::sim::SimulatedPermissionStore> store;
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
    std::shared_ptr<platform::sim::SimulatedSharedApplication> application;
    std::unique_ptr<app::PermissionsWatchdog> watchdog;
    RecordedEvents events;
};

} // namespace velmora::test
