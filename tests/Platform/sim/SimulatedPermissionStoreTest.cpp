#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cstdlib>

#include "Platform/sim/SimulatedPermissionStore.h"
#include "Platform/sim/SimulatedScenario.h"
#include "support/TempDir.h"

namespace simulated_permission_store_test {

using namespace velmora::platform;
using namespace velmora::platform::sim;

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(SimulatedPermissionStore, AScenarioSetsPermissionsAndEventsChangeThem) {
    auto store = SimulatedPermissionStore::current();
    auto& scenario = SimulatedScenario::shared();
    ASSERT_TRUE(scenario.load(json(R"({"permissions": {"accessibility": true, "screenRecording": false,
                                                         "microphone": "restricted"}})")));
    EXPECT_EQ(store->status(PrivacyService::accessibility), AuthorizationStatus::authorized);
    EXPECT_EQ(store->status(PrivacyService::screenCapture), AuthorizationStatus::denied);
    EXPECT_EQ(store->status(PrivacyService::microphone), AuthorizationStatus::restricted);
    EXPECT_EQ(store->status(PrivacyService::fullDiskAccess), AuthorizationStatus::notDetermined);

    ASSERT_TRUE(scenario.apply(json(R"({"event": "setPermission", "permission": "fullDiskAccess", "status": "authorized"})")));
    EXPECT_TRUE(store->isGranted(PrivacyService::fullDiskAccess));

    // A new scenario starts from nothing granted; unknown names are refused.
    ASSERT_TRUE(scenario.load(json("{}")));
    EXPECT_EQ(store->status(PrivacyService::accessibility), AuthorizationStatus::notDetermined);
    EXPECT_FALSE(scenario.load(json(R"({"permissions": {"camera": true}})")));
    EXPECT_FALSE(scenario.apply(json(R"({"event": "setPermission", "permission": "microphone", "status": "maybe"})")));
}

TEST(SimulatedPermissionStore, AChildProcessReadsTheSharedFileAndSeesLaterChanges) {
    velmora::test::TempDir dir;
    auto parent = std::make_shared<SimulatedPermissionStore>();
    parent->set(PrivacyService::microphone, AuthorizationStatus::authorized);
    ASSERT_TRUE(parent->shareWithChildProcesses(dir / "permissions.json"));
    EXPECT_EQ(std::string(std::getenv(SimulatedPermissionStore::environmentVariable)), (dir / "permissions.json").string());

    // What a probe process makes: a store that finds the variable.
    SimulatedPermissionStore child;
    EXPECT_TRUE(child.isGranted(PrivacyService::microphone));
    parent->set(PrivacyService::microphone, AuthorizationStatus::denied);
    parent->set(PrivacyService::accessibility, AuthorizationStatus::authorized);
    EXPECT_EQ(child.status(PrivacyService::microphone), AuthorizationStatus::denied);
    EXPECT_TRUE(child.isGranted(PrivacyService::accessibility));

    // Resetting a grant forgets it and is remembered for the tests.
    EXPECT_TRUE(parent->reset(PrivacyService::accessibility, "com.velmora.app"));
    EXPECT_EQ(child.status(PrivacyService::accessibility), AuthorizationStatus::notDetermined);
    ASSERT_EQ(parent->resets().size(), 1u);
    EXPECT_EQ(parent->resets()[0].second, "com.velmora.app");
    ::unsetenv(SimulatedPermissionStore::environmentVariable);
}

} // namespace

}  // namespace simulated_permission_store_test
