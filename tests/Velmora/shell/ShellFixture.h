#pragma once
// The application's delegate and coordinators in the test process, against
// the fake backend of the local stack, with a private defaults store and the
// simulated desktop's permissions all granted.
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Bundle.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedPermissionStore.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/SignedInMaestro.h"
#include "Velmora/shell/Velmora.h"
#include "Velmora/signin/AuthServer.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/browser/TolvaneServer.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "support/LocalStack.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace velmora::test {

class ShellFixture : public ::testing::Test {
protected:
    using State = app::MainViewModel::State;
    using HomeState = app::MainViewModel::HomeState;
    using PrivacyService = platform::PrivacyService;
    using Status = platform::AuthorizationStatus;

    void SetUp() override {
        // The shipped resources (fonts, images) with a configuration of the fake backend.
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources")) {
            if (entry.path().filename() != "config.yaml") std::filesystem::create_symlink(entry.path(), resources / entry.path().filename().string());
        }
        resources.write("config.yaml", stack.configYaml(root.path()));
        platform::Bundle::setResourcesDirectory(resources.path());
        Config::resetForTesting();
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(root / "defaults.ini"));
        // The browser extension is required only before onboarding is complete.
        VelmoraDefaults::shared()->set("completed_onboarding", QVariant(true));
        VelmoraDefaults::shared()->set("first_install_completed", QVariant(firstInstallCompleted()));
        permissions = platform::sim::SimulatedPermissionStore::current();
        // The watchdog asks a fresh copy of the program when something is missing: it sees these permissions too.
        permissions->shareWithChildProcesses(root / "permissions.json");
        for (auto s : {PrivacyService::accessibility, PrivacyService::screenCapture, PrivacyService::fullDiskAccess, PrivacyService::microphone}) {
            permissions->set(s, Status::authorized);
        }
        // Capture is the capture tests' business: it does not start with these sign-ins.
        zudevoz::Zudevoz::setFollowsSessionForTesting(false);
        // The start sequence starts the extension's and the authentication servers: never on a fixed port here.
        zudevoz::TolvaneServer::setSharedPort(0);
        app::AuthServer::setSharedPort(0);
        delegate = std::make_unique<app::Velmora>();
        // The watchdog settles first (its granted mode publishes the map once
        // more), so that only the tests' own changes route afterwards.
        app::PermissionsWatchdog::shared().updatePermissions();
    }

    virtual bool firstInstallCompleted() const { return true; }

    app::MainMaestro& maestro() { return delegate->mainMaestro(); }
    app::MainViewModel& model() { return *maestro().mainViewModel(); }
    std::string shown() { return app::description(model().state.value()); }

    // Waits until the main window shows `expected`.
    ::testing::AssertionResult showsEventually(const std::string& expected) {
        if (drainMainQueue([&] { return shown() == expected; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "shows " << shown() << ", expected " << expected;
    }

    // A change of the desktop's permissions, noticed at once instead of at the next poll.
    void setPermission(PrivacyService service, Status status) {
        permissions->set(service, status);
        app::PermissionsWatchdog::shared().updatePermissions();
    }

    // Both run the main queue while they wait: signing in and out has steps on it.
    void signIn() { ASSERT_TRUE(finishes(AuthRepository::shared().signin(LocalStack::testEmail, LocalStack::testPassword))); }
    void signOut() { ASSERT_TRUE(finishes(AuthRepository::shared().signOut())); }
    template <class F> ::testing::AssertionResult finishes(const F& future) {
        auto result = std::make_shared<std::optional<typename F::Result>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        future.onComplete([result, done](const typename F::Result& r) {
            *result = r;
            done->store(true);
        });
        if (!drainMainQueue([&] { return done->load(); }, std::chrono::seconds(60)))
            return ::testing::AssertionFailure() << "no answer within a minute";
        if (!result->value()) return ::testing::AssertionFailure() << result->value().error().description();
        return ::testing::AssertionSuccess();
    }

    std::size_t blocklistSyncs() {
        std::size_t n = 0;
        for (const auto& r : stack.backend.requests("/v1/blocklist")) n += r.method == "GET";
        return n;
    }

    LocalStack stack;
    TempDir root;
    TempDir resources;
    std::shared_ptr<platform::sim::SimulatedPermissionStore> permissions;
    // Never destroyed: background work of the application may reach it until the process ends.
    std::unique_ptr<app::Velmora> delegate;

    void TearDown() override {
        // A signed-in coordinator still starting its services would be cut off by the process's end.
        if (delegate && maestro().signedInMaestro()) {
            drainMainQueue([&] { return !maestro().signedInMaestro() || maestro().signedInMaestro()->windowModelStarted(); });
        }
        (void)delegate.release();
    }
};

} // namespace velmora::test
