#include <gtest/gtest.h>

#include <QJsonDocument>
#include <future>
#include <thread>

#include "HalAudio/AudioSystem.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedScenario.h"

namespace velmora::audio {
namespace {

using platform::sim::SimulatedAudioSystem;
using platform::sim::SimulatedScenario;

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(AudioScenarioTest, AScenarioDescribesTheDevicesAndEventsChangeThem) {
    auto& scenario = SimulatedScenario::shared();
    auto& sim = SimulatedAudioSystem::shared();
    ASSERT_TRUE(scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "meeting.json"));

    auto& system = AudioSystem::shared();
    EXPECT_EQ(system.defaultInputDevice()->uniqueID(), "BuiltInMicrophoneDevice");
    EXPECT_EQ(system.defaultOutputDevice()->uniqueID(), "BuiltInSpeakerDevice");
    const AudioDevice headset("AppleUSBAudioEngine:Headset");
    EXPECT_EQ(headset.name(), "USB Headset");
    EXPECT_EQ(headset.transportType(), AudioDevice::TransportType::USB);
    EXPECT_EQ(platform::MicrophoneAuthorization::shared()->status(), platform::MicrophoneAuthorizationStatus::authorized);
    EXPECT_EQ(sim.inputDevices().size(), 2u);
    // The laptop microphone hears what the meeting plays.
    EXPECT_NE(sim.speakersAt(1.0), 0.0f);

    // What a person sends with velmora-desktop.
    ASSERT_TRUE(scenario.apply(json(R"({"event": "audioDefaultInput", "uid": "AppleUSBAudioEngine:Headset"})")));
    EXPECT_EQ(system.defaultInputDevice()->uniqueID(), "AppleUSBAudioEngine:Headset");
    ASSERT_TRUE(scenario.apply(json(R"({"event": "audioSampleRate", "uid": "AppleUSBAudioEngine:Headset", "rate": 48000})")));
    EXPECT_EQ(headset.streams()[0].virtualFormat().mSampleRate, 48000);
    ASSERT_TRUE(scenario.apply(json(R"({"event": "audioMute", "uid": "AppleUSBAudioEngine:Headset", "muted": true})")));
    EXPECT_TRUE(headset.isMuted());
    ASSERT_TRUE(scenario.apply(json(R"({"event": "audioPlug", "device": {"uid": "USBMic", "transport": "usb "}})")));
    EXPECT_EQ(AudioDevice("USBMic").transportType(), AudioDevice::TransportType::USB);
    ASSERT_TRUE(scenario.apply(json(R"({"event": "audioUnplug", "uid": "AppleUSBAudioEngine:Headset"})")));
    // The first remaining input takes over.
    EXPECT_EQ(system.defaultInputDevice()->uniqueID(), "BuiltInMicrophoneDevice");

    // Mistakes are reported, not applied.
    EXPECT_FALSE(scenario.apply(json(R"({"event": "audioDefaultInput", "uid": "Nope"})")));
    EXPECT_FALSE(scenario.apply(json(R"({"event": "audioSampleRate", "uid": "USBMic", "rate": 0})")));
    EXPECT_FALSE(scenario.load(json(R"({"audio": {"devices": [{"uid": "X", "signal": {"kind": "chirp"}}]}})")));
    EXPECT_FALSE(scenario.load(json(R"({"audio": {"microphoneAuthorization": "maybe"}})")));
}

// The audio system is made on first use; a scenario may come first, whether
// it is loaded or sends an event (as velmora-desktop does).
TEST(AudioScenarioTest, AScenarioReachesTheAudioSystemBeforeAnythingElseMadeIt) {
    ASSERT_TRUE(SimulatedScenario::shared().load(json(R"({"audio": {"microphoneAuthorization": "authorized"}})")));
    EXPECT_EQ(platform::MicrophoneAuthorization::shared()->status(), platform::MicrophoneAuthorizationStatus::authorized);
}

TEST(AudioScenarioTest, AnAudioEventReachesTheAudioSystemBeforeAnythingElseMadeIt) {
    ASSERT_TRUE(SimulatedScenario::shared().apply(json(R"({"event": "audioPlug", "device": {"uid": "USBMic", "transport": "usb "}})")));
    EXPECT_EQ(AudioDevice("USBMic").transportType(), AudioDevice::TransportType::USB);
}

TEST(AudioScenarioTest, MicrophoneAccessIsAskedOnceAndAnsweredOffTheCallersThread) {
    auto& sim = SimulatedAudioSystem::shared();
    sim.reset();
    sim.setAccessAnswer(false);
    auto authorization = platform::MicrophoneAuthorization::shared();
    EXPECT_EQ(authorization->status(), platform::MicrophoneAuthorizationStatus::notDetermined);
    std::promise<std::pair<bool, std::thread::id>> answer;
    authorization->requestAccess([&](bool granted) { answer.set_value({granted, std::this_thread::get_id()}); });
    const auto [granted, thread] = answer.get_future().get();
    EXPECT_FALSE(granted);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(authorization->status(), platform::MicrophoneAuthorizationStatus::denied);
    // Once decided, the user is not asked again: a later answer changes nothing.
    sim.setAccessAnswer(true);
    std::promise<bool> again;
    authorization->requestAccess([&](bool g) { again.set_value(g); });
    EXPECT_FALSE(again.get_future().get());
}

} // namespace
} // namespace velmora::audio
