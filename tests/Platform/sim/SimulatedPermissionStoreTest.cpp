#include <gtest/gtest.h>

#include <filesystem>

#include <QJsonDocument>
#include <cstdlib>

#include "Platform/AudioDevices.h"
#include "Platform/Workspace.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedDesktop.h"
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

TEST(SimulatedPermissionStore, TheMicrophoneIsOnePermissionOfTheStoreAndTheAudioSystem) {
    auto store = SimulatedPermissionStore::current();
    auto& scenario = SimulatedScenario::shared();
    auto& audio = SimulatedAudioSystem::shared();
    const auto heard = [] { return MicrophoneAuthorization::shared()->status(); };
    ASSERT_TRUE(scenario.load(json(R"({"permissions": {"microphone": true}})")));
    EXPECT_EQ(heard(), MicrophoneAuthorizationStatus::authorized);
    ASSERT_TRUE(scenario.apply(json(R"({"event": "setPermission", "permission": "microphone", "status": "denied"})")));
    EXPECT_EQ(heard(), MicrophoneAuthorizationStatus::denied);
    // The audio system's own answers reach the store.
    ASSERT_TRUE(scenario.load(json(R"({"audio": {"microphoneAuthorization": "authorized"}})")));
    EXPECT_EQ(store->status(PrivacyService::microphone), AuthorizationStatus::authorized);
    audio.setMicrophoneAuthorization(MicrophoneAuthorizationStatus::notDetermined);
    audio.setAccessAnswer(true);
    // The user's answer to the prompt is the store's at once, before the completion runs.
    MicrophoneAuthorization::shared()->requestAccess([](bool) {});
    EXPECT_EQ(store->status(PrivacyService::microphone), AuthorizationStatus::authorized);
    SimulatedDesktop::shared().reset();
}

TEST(SimulatedPermissionStore, ALoadIntoARunningProgramChangesOnlyWhatItNames) {
    auto store = SimulatedPermissionStore::current();
    auto& scenario = SimulatedScenario::shared();
    auto& audio = SimulatedAudioSystem::shared();
    ASSERT_TRUE(scenario.load(json(R"({
        "applications": [{"bundleIdentifier": "us.zoom.xos", "pid": 4242, "name": "zoom.us"}],
        "permissions": {"accessibility": true, "screenRecording": true, "fullDiskAccess": true, "microphone": true},
        "audio": {"devices": [{"uid": "Mic", "name": "Microphone", "inputChannels": 1},
                              {"uid": "Speakers", "name": "Speakers", "inputChannels": 0, "outputChannels": 2}],
                  "defaultInput": "Mic", "defaultOutput": "Speakers"}})")));
    const auto zoomRuns = [] { return Workspace::shared()->firstApplication("us.zoom.xos").has_value(); };
    ASSERT_TRUE(zoomRuns());

    const struct {
        const char* load;
        AuthorizationStatus microphone;
        bool zoomRuns;
        const char* micName;
    } steps[] = {
        // One permission named: the others, the devices and the applications stay.
        {R"({"permissions": {"microphone": "denied"}})", AuthorizationStatus::denied, true, "Microphone"},
        // A device named again is replaced, not doubled; the permissions stay.
        {R"({"audio": {"devices": [{"uid": "Mic", "name": "Headset microphone", "inputChannels": 1}]}})", AuthorizationStatus::denied,
         true, "Headset microphone"},
        // Applications named replace the desktop's.
        {R"({"applications": [{"bundleIdentifier": "com.apple.Safari", "pid": 5001, "name": "Safari"}]})", AuthorizationStatus::denied,
         false, "Headset microphone"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.load);
        ASSERT_TRUE(scenario.apply(QJsonObject{{"event", "load"}, {"scenario", json(step.load)}}));
        EXPECT_EQ(store->status(PrivacyService::microphone), step.microphone);
        EXPECT_EQ(store->status(PrivacyService::accessibility), AuthorizationStatus::authorized);
        EXPECT_EQ(zoomRuns(), step.zoomRuns);
        const auto inputs = audio.inputDevices();
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(inputs[0].name, step.micName);
        EXPECT_TRUE(audio.deviceID("Speakers").has_value());
    }
    SimulatedDesktop::shared().reset();
}

TEST(SimulatedPermissionStore, AChildProcessReadsTheSharedFileAndSeesLaterChanges) {
    velmora::test::TempDir dir;
    auto parent = std::make_shared<SimulatedPermissionStore>();
    parent->set(PrivacyService::microphone, AuthorizationStatus::authorized);
    ASSERT_TRUE(parent->shareWithChildProcesses(dir / "permissions.json"));
    EXPECT_EQ(std::string(std::getenv(SimulatedPermissionStore::environmentVariable)), (dir / "permissions.json").string());
    // Only the user reads it, and nothing is left beside it.
    EXPECT_EQ(std::filesystem::status(dir / "permissions.json").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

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
