// The watchdog against the simulated desktop's permissions, with short poll
// intervals; its child probe is a script that answers like the program would.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "PermissionsTestSupport.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedPermissionStore.h"
#include "Platform/sim/SimulatedProtectedFiles.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using app::Permission;
using app::PermissionMap;
using app::PermissionsWatchdog;
using platform::AuthorizationStatus;
using platform::PrivacyService;

namespace {

constexpr PermissionsWatchdog::Intervals quick{0.05, 0.3};

class Watchdog : public ::testing::Test {
protected:
    void SetUp() override {
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini"));
        store = platform::sim::SimulatedPermissionStore::install();
        platform::sim::SimulatedProtectedFiles::install();
        // The child answers what the desktop holds, as the program's report does.
        ASSERT_TRUE(store->shareWithChildProcesses(dir / "permissions.json"));
    }

    void grantAll() {
        for (auto s : {PrivacyService::accessibility, PrivacyService::screenCapture, PrivacyService::fullDiskAccess,
                       PrivacyService::microphone}) {
            store->set(s, AuthorizationStatus::authorized);
        }
    }

    // Every map published from the subscription on.
    struct Maps {
        mutable std::mutex lock;
        std::vector<PermissionMap> seen;
        Cancellable subscription;
        std::vector<PermissionMap> all() const {
            std::lock_guard guard(lock);
            return seen;
        }
        std::size_t count() const { return all().size(); }
        PermissionMap last() const {
            auto a = all();
            return a.empty() ? PermissionMap{} : a.back();
        }
    };
    void follow(PermissionsWatchdog& watchdog, Maps& maps) {
        maps.subscription = watchdog.requiredPermissions.sink([&maps](const PermissionMap& m) {
            std::lock_guard guard(maps.lock);
            maps.seen.push_back(m);
        });
    }
    // Generous: the polls start child processes, which a busy machine makes slow.
    template <class P> bool eventually(P predicate) { return drainMainQueue(predicate, std::chrono::seconds(60)); }

    TempDir dir;
    std::shared_ptr<platform::sim::SimulatedPermissionStore> store;
};

TEST_F(Watchdog, TheBrowserExtensionIsRequiredOnlyBeforeOnboarding) {
    struct Case {
        const char* name;
        std::optional<std::string> walkthrough;
        bool completedOnboarding;
        std::size_t keys;
    };
    const Case cases[] = {
        {"neither", std::nullopt, false, 5},
        {"an empty walkthrough text", std::string(), false, 4},
        {"onboarding completed", std::nullopt, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = *VelmoraDefaults::shared();
        defaults.removeObject("walkthrough");
        if (c.walkthrough) defaults.set("walkthrough", QVariant(QString::fromStdString(*c.walkthrough)));
        defaults.set("completed_onboarding", QVariant(c.completedOnboarding));
        PermissionsWatchdog watchdog(quick);
        const auto map = watchdog.requiredPermissions.value();
        EXPECT_EQ(map.size(), c.keys);
        EXPECT_EQ(map.contains(Permission::plugin), c.keys == 5);
        EXPECT_FALSE(app::isComplete(map));
    }
}

TEST_F(Watchdog, OnceAllFiveAreGrantedTheExtensionIsNoLongerRequired) {
    grantAll();
    zudevoz::BrowserRegister::add(std::string("com.google.Chrome"));
    PermissionsWatchdog watchdog(quick);
    // Required at first; granted mode sends the map again without it.
    EXPECT_TRUE(wasLogged(std::nullopt, "plugin permission is required"));
    EXPECT_TRUE(eventually([&] { return watchdog.requiredPermissions.value().size() == 4; }));
    EXPECT_EQ(watchdog.requiredPermissions.value(), (PermissionMap{{Permission::accessibility, true},
                                                                   {Permission::screenRecording, true},
                                                                   {Permission::fullDiskAccess, true},
                                                                   {Permission::microphone, true}}));
}

TEST_F(Watchdog, PublishesOnlyChangesAndTakesTheChildsAnswerOverItsOwn) {
    VelmoraDefaults::shared()->set("completed_onboarding", QVariant(true));
    grantAll();
    store->set(PrivacyService::microphone, AuthorizationStatus::denied);
    PermissionsWatchdog watchdog(quick);
    Maps maps;
    follow(watchdog, maps);

    // Several polls of the same state: one map only (the current one a subscriber gets).
    const auto polls = [&] {
        const auto recent = Log::recentMessages();
        return std::count_if(recent.begin(), recent.end(), [](const auto& m) { return m.starts_with("required permissions: "); });
    };
    EXPECT_TRUE(eventually([&] { return polls() >= 4; }));
    EXPECT_EQ(maps.count(), 1u);
    EXPECT_FALSE(maps.last().at(Permission::microphone));

    // This process still finds the microphone missing; a fresh copy finds it granted.
    TempDir scripts;
    ProbeProgram program(writeProbeScript(scripts / "probe", "printf '" + probeReport(true, true, true, true, false) + "'"));
    EXPECT_TRUE(eventually([&] { return maps.count() >= 2; }));
    EXPECT_TRUE(maps.all()[1].at(Permission::microphone));
    EXPECT_TRUE(app::isComplete(maps.all()[1]));
}

TEST_F(Watchdog, AGrantIsNoticedAtTheNextQuickPollAndALossDuringSlowPollingWithinTheSlowInterval) {
    VelmoraDefaults::shared()->set("completed_onboarding", QVariant(true));
    grantAll();
    store->set(PrivacyService::screenCapture, AuthorizationStatus::denied);
    PermissionsWatchdog watchdog(quick);
    Maps maps;
    follow(watchdog, maps);
    EXPECT_FALSE(maps.last().at(Permission::screenRecording));

    store->set(PrivacyService::screenCapture, AuthorizationStatus::authorized);
    EXPECT_TRUE(eventually([&] { return app::isComplete(maps.last()); }));
    // Granted mode announces itself once more.
    EXPECT_TRUE(eventually([&] { return maps.count() == 3; }));

    // Lost while polling slowly: published by the slow poll, then polled quickly again.
    store->set(PrivacyService::fullDiskAccess, AuthorizationStatus::denied);
    EXPECT_TRUE(eventually([&] { return maps.count() == 4; }));
    EXPECT_FALSE(maps.last().at(Permission::fullDiskAccess));
    store->set(PrivacyService::fullDiskAccess, AuthorizationStatus::authorized);
    EXPECT_TRUE(eventually([&] { return maps.count() == 6 && app::isComplete(maps.last()); }));
}

TEST_F(Watchdog, TheFirstProbeRunsOnItsOwnQueueWhileTheCreatorGoesOn) {
    VelmoraDefaults::shared()->set("completed_onboarding", QVariant(true));
    grantAll();
    store->set(PrivacyService::accessibility, AuthorizationStatus::denied);
    // A fresh copy that answers only once the creator has gone on.
    TempDir scripts;
    const auto go = scripts / "go";
    ProbeProgram program(writeProbeScript(scripts / "probe", "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\nprintf '" +
                                                                 probeReport(true, true, true, true, false) + "'"));
    PermissionsWatchdog watchdog(quick);
    // Created with the in-process answers at once.
    EXPECT_FALSE(watchdog.requiredPermissions.value().at(Permission::accessibility));
    std::ofstream(go) << "";
    EXPECT_TRUE(eventually([&] { return app::isComplete(watchdog.requiredPermissions.value()); }));
    EXPECT_FALSE(wasLogged("wouldBeEnabledCheckTimesOut", "getting permissions from process timed out"));
}

} // namespace
