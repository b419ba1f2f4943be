#include <gtest/gtest.h>

#include "HalAudio/AudioSystem.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "support/MainQueue.h"

namespace velmora::audio {
namespace {

using platform::fourCharCode;
using platform::sim::SimulatedAudioDeviceProfile;
using platform::sim::SimulatedAudioSystem;
using Transport = AudioDevice::TransportType;

SimulatedAudioDeviceProfile profile(std::string uid, std::uint32_t inputs, std::uint32_t outputs, const char* transport = "bltn") {
    SimulatedAudioDeviceProfile s;
    s.uid = uid;
    s.name = uid + " name";
    s.inputChannels = inputs;
    s.outputChannels = outputs;
    s.transportType = fourCharCode(reinterpret_cast<const char(&)[5]>(*transport));
    return s;
}

std::vector<std::string> uids(const std::vector<AudioDevice>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d.uniqueID());
    return out;
}

struct AudioSystemTest : ::testing::Test {
    SimulatedAudioSystem& sim = SimulatedAudioSystem::shared();
    void SetUp() override {
        sim.reset();
        sim.plug(profile("Mic", 1, 0));
        sim.plug(profile("Speakers", 0, 2));
        sim.plug(profile("Headset", 1, 2, "blue"));
        sim.plug(profile("Nothing", 0, 0));
        sim.setDefaultInput("Mic");
        sim.setDefaultOutput("Speakers");
    }
};

TEST_F(AudioSystemTest, ListsDevicesByDirectionAndFollowsPlugging) {
    auto& system = AudioSystem::shared();
    EXPECT_EQ(uids(system.audioDevices.value()), (std::vector<std::string>{"Mic", "Speakers", "Headset", "Nothing"}));
    EXPECT_EQ(uids(system.inputAudioDevices.value()), (std::vector<std::string>{"Mic", "Headset"}));
    EXPECT_EQ(uids(system.outputAudioDevices.value()), (std::vector<std::string>{"Speakers", "Headset"}));

    // Changes arrive through the listener and are published on the main queue.
    sim.plug(profile("USB Mic", 1, 0, "usb "));
    sim.unplug("Speakers");
    sim.waitForNotifications();
    EXPECT_TRUE(test::drainMainQueue([&] { return system.audioDevices.value().size() == 4; }));
    EXPECT_EQ(uids(system.inputAudioDevices.value()), (std::vector<std::string>{"Mic", "Headset", "USB Mic"}));
    EXPECT_EQ(uids(system.outputAudioDevices.value()), (std::vector<std::string>{"Headset"}));
    EXPECT_EQ(uids(system.fetchDevices()), (std::vector<std::string>{"Mic", "Headset", "Nothing", "USB Mic"}));
}

TEST_F(AudioSystemTest, DefaultDevicesReadAndWrite) {
    auto& system = AudioSystem::shared();
    EXPECT_EQ(system.defaultInputDevice()->uniqueID(), "Mic");
    EXPECT_EQ(system.defaultOutputDevice()->uniqueID(), "Speakers");
    system.setDefaultInputDevice(AudioDevice("Headset"));
    EXPECT_EQ(system.defaultInputDevice()->uniqueID(), "Headset");
    // No device, or one that cannot be found, changes nothing.
    system.setDefaultInputDevice(std::nullopt);
    system.setDefaultInputDevice(AudioDevice("Gone"));
    EXPECT_EQ(system.defaultInputDevice()->uniqueID(), "Headset");
    sim.unplug("Headset");
    sim.unplug("Mic");
    EXPECT_FALSE(system.defaultInputDevice());
}

TEST_F(AudioSystemTest, DevicePropertiesAndTheirFallbacks) {
    auto s = profile("USB", 1, 0, "usb ");
    s.serialNumber = "SN-1";
    s.modelUID = "Model-1";
    sim.plug(s);
    const AudioDevice usb("USB");
    EXPECT_EQ(usb.name(), "USB name");
    EXPECT_EQ(usb.transportType(), Transport::USB);
    EXPECT_EQ(usb.serialNumber(), "SN-1");
    EXPECT_EQ(usb.modelUID(), "Model-1");
    ASSERT_EQ(usb.streams().size(), 1u);
    EXPECT_EQ(usb.streams()[0].direction(), AudioDirection::input);
    EXPECT_EQ(usb.streams()[0].virtualFormat().mSampleRate, 48000);
    EXPECT_EQ(AudioDevice("Mic").serialNumber(), "Unknown Serial");
    EXPECT_EQ(AudioDevice("Mic").modelUID(), "Unknown Model");

    // A device that has gone away reads as missing and ignores writes, silently.
    testing::internal::CaptureStdout();
    const AudioDevice gone("Gone");
    EXPECT_FALSE(gone.audioObjectID());
    EXPECT_EQ(gone.name(), "Gone");
    EXPECT_TRUE(gone.streams().empty());
    EXPECT_EQ(gone.volume(), 0.0);
    EXPECT_FALSE(gone.isMuted());
    EXPECT_EQ(gone.transportType(), Transport::Unknown);
    EXPECT_EQ(gone.serialNumber(), "Unknown Serial");
    EXPECT_EQ(gone.modelUID(), "Unknown Model");
    gone.setVolume(0.3);
    gone.setMuted(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Named by identifier, present or not.
    EXPECT_EQ(AudioDevice(std::string(AudioDevice::kZoomDeviceUID)).name(), "Zoom Audio Device");
    EXPECT_EQ(AudioDevice("MSLoopbackDriverDevice_UID").name(), "Microsoft Loopback Driver");
    EXPECT_EQ(AudioDevice("Mic"), AudioDevice("Mic"));
    EXPECT_EQ(std::hash<AudioDevice>()(AudioDevice("Mic")), std::hash<std::string>()("Mic"));
}

TEST_F(AudioSystemTest, VolumeAndMuteUseTheMainElementOrBothChannels) {
    auto stereo = profile("Stereo", 2, 0);
    stereo.controls = SimulatedAudioDeviceProfile::Controls::channels;
    sim.plug(stereo);
    for (const auto* uid : {"Mic", "Stereo"}) {
        SCOPED_TRACE(uid);
        const AudioDevice d(uid);
        d.setVolume(0.5);
        EXPECT_EQ(d.volume(), 0.5);
        EXPECT_EQ(sim.inputVolume(uid), 0.5f);
        d.setMuted(true);
        EXPECT_TRUE(d.isMuted());
        d.setMuted(false);
        EXPECT_FALSE(d.isMuted());
    }
    // Channel 2 follows channel 1.
    auto hw = platform::AudioHardware::shared();
    auto two = hw->propertyData(*sim.deviceID("Stereo"), {platform::kAudioDevicePropertyVolumeScalar, platform::kAudioObjectPropertyScopeInput, 2});
    EXPECT_EQ(std::get<float>(*two), 0.5f);

    struct Case {
        const char* uid;
        const char* call;
        std::function<void(const AudioDevice&)> act;
        std::string printed;
    } cases[] = {
        {"Mic", "AudioObjectSetPropertyData", [](auto& d) { d.setVolume(1); }, "Failed to set the master volume.\n"},
        {"Stereo", "AudioObjectSetPropertyData", [](auto& d) { d.setVolume(1); },
         "Failed to set the channel 1 volume.\nFailed to set the channel 2 volume.\n"},
        {"Mic", "AudioObjectSetPropertyData", [](auto& d) { d.setMuted(true); }, "Failed to set the master mute.\n"},
        {"Stereo", "AudioObjectSetPropertyData", [](auto& d) { d.setMuted(true); },
         "Failed to set the channel 1 mute.\nFailed to set the channel 2 mute.\n"},
        {"Mic", "AudioObjectGetPropertyData", [](auto& d) { EXPECT_EQ(d.volume(), 0.0); }, "Failed to get the volume\n"},
        {"Mic", "AudioObjectGetPropertyData", [](auto& d) { EXPECT_FALSE(d.isMuted()); }, "Failed to get the mute\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        sim.clearFailures();
        sim.failCall(c.call, platform::kAudioHardwareIllegalOperationError, platform::kAudioDevicePropertyVolumeScalar);
        sim.failCall(c.call, platform::kAudioHardwareIllegalOperationError, platform::kAudioDevicePropertyMute);
        testing::internal::CaptureStdout();
        c.act(AudioDevice(c.uid));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST_F(AudioSystemTest, TransportCodesDirectionsAndBoxes) {
    const std::pair<const char*, Transport> table[] = {
        {"bltn", Transport::BuiltIn}, {"grup", Transport::Aggregate}, {"fgrp", Transport::AutoAggregate},
        {"virt", Transport::Virtual}, {"pci ", Transport::PCI}, {"usb ", Transport::USB}, {"1394", Transport::FireWire},
        {"blue", Transport::Bluetooth}, {"blea", Transport::BluetoothLE}, {"hdmi", Transport::HDMI},
        {"dprt", Transport::DisplayPort}, {"airp", Transport::AirPlay}, {"eavb", Transport::AVB},
        {"thun", Transport::Thunderbolt}, {"ccwd", Transport::ContinuityCaptureWired},
        {"ccwl", Transport::ContinuityCaptureWireless}, {"ccap", Transport::Unknown}, {"zzzz", Transport::Unknown}};
    for (const auto& [code, type] : table) {
        EXPECT_EQ(AudioDevice::transportType(fourCharCode(reinterpret_cast<const char(&)[5]>(*code))), type) << code;
    }
    EXPECT_EQ(AudioDevice::caseName(Transport::ContinuityCaptureWireless), "ContinuityCaptureWireless");
    EXPECT_EQ(AudioDevice::caseName(Transport::Unknown), "Unknown");
    EXPECT_EQ(AudioDevice("Headset").transportType(), Transport::Bluetooth);

    EXPECT_EQ(audioDirection(1), AudioDirection::input);
    EXPECT_EQ(audioDirection(0), AudioDirection::output);
    EXPECT_EQ(audioDirection(-1), AudioDirection::unknown);
    EXPECT_FALSE(audioDirection(2));

    sim.addBox("Box", false);
    const AudioBox box("Box");
    EXPECT_TRUE(box.isAvailable());
    EXPECT_FALSE(box.isAcquired());
    box.setAcquired(true);
    EXPECT_TRUE(box.isAcquired());
    EXPECT_EQ(sim.boxAcquired("Box"), true);
    const AudioBox missing("Missing");
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.isAcquired());
    missing.setAcquired(true);
}

} // namespace
} // namespace velmora::audio
