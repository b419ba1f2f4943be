#include "HalAudio/AudioSystem.h"

#include <array>
#include <cstdio>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::audio {

using namespace platform;

namespace {

AudioObjectPropertyAddress address(std::uint32_t selector, std::uint32_t scope = 0, std::uint32_t element = 0) {
    return {selector, scope, element};
}

template <class T> std::optional<T> read(AudioObjectID object, const AudioObjectPropertyAddress& a,
                                         const std::optional<std::string>& qualifier = std::nullopt) {
    auto value = AudioHardware::shared()->propertyData(object, a, qualifier);
    if (!value) return std::nullopt;
    if (const auto* v = std::get_if<T>(&*value)) return *v;
    return std::nullopt;
}

std::optional<AudioObjectID> translate(std::uint32_t selector, const std::string& uid) {
    auto id = read<std::uint32_t>(kAudioObjectSystemObject, address(selector), uid);
    if (!id || *id == kAudioObjectUnknown) return std::nullopt;
    return *id;
}

void say(const char* message) {
    std::puts(message);
    std::fflush(stdout);
}

// Volume and mute live on the main element, or else on channels 1 and 2.
struct InputControl {
    std::uint32_t selector;
    const char* readFailure;
    const char* mainFailure;
    const char* channel1Failure;
    const char* channel2Failure;
};
constexpr InputControl kVolume{kAudioDevicePropertyVolumeScalar, "Failed to get the volume", "Failed to set the master volume.",
                               "Failed to set the channel 1 volume.", "Failed to set the channel 2 volume."};
constexpr InputControl kMute{kAudioDevicePropertyMute, "Failed to get the mute", "Failed to set the master mute.",
                             "Failed to set the channel 1 mute.", "Failed to set the channel 2 mute."};

bool hasMain(AudioObjectID id, const InputControl& c) {
    return AudioHardware::shared()->hasProperty(id, address(c.selector, kAudioObjectPropertyScopeInput, 0));
}

std::optional<AudioPropertyValue> readControl(AudioObjectID id, const InputControl& c) {
    const std::uint32_t element = hasMain(id, c) ? 0 : 1;
    auto value = AudioHardware::shared()->propertyData(id, address(c.selector, kAudioObjectPropertyScopeInput, element));
    if (!value) {
        say(c.readFailure);
        return std::nullopt;
    }
    return *value;
}

void writeControl(AudioObjectID id, const InputControl& c, const AudioPropertyValue& value) {
    auto hw = AudioHardware::shared();
    if (hasMain(id, c)) {
        if (hw->setPropertyData(id, address(c.selector, kAudioObjectPropertyScopeInput, 0), value) != noErr) say(c.mainFailure);
        return;
    }
    if (hw->setPropertyData(id, address(c.selector, kAudioObjectPropertyScopeInput, 1), value) != noErr) say(c.channel1Failure);
    if (hw->setPropertyData(id, address(c.selector, kAudioObjectPropertyScopeInput, 2), value) != noErr) say(c.channel2Failure);
}

std::optional<AudioDevice> defaultDevice(std::uint32_t selector) {
    auto id = read<std::uint32_t>(kAudioObjectSystemObject,
                                  address(selector, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard));
    if (!id || *id == kAudioObjectUnknown) return std::nullopt;
    return AudioDevice::withAudioObjectID(*id);
}

void setDefaultDevice(std::uint32_t selector, const std::optional<AudioDevice>& device) {
    if (!device) return;
    auto id = device->audioObjectID();
    if (!id) return;
    AudioHardware::shared()->setPropertyData(
        kAudioObjectSystemObject, address(selector, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard), *id);
}

// Joins a list at the first stream of that direction.
std::pair<std::vector<AudioDevice>, std::vector<AudioDevice>> split(const std::vector<AudioDevice>& devices) {
    std::vector<AudioDevice> inputs, outputs;
    for (const auto& d : devices) {
        auto id = d.audioObjectID();
        if (!id) continue;
        auto ids = read<std::vector<AudioObjectID>>(*id, address(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeGlobal));
        if (!ids) continue;
        bool input = false, output = false;
        for (auto stream : *ids) {
            const auto direction = read<std::uint32_t>(stream, address(kAudioStreamPropertyDirection));
            if (direction == 1u && !input) {
                input = true;
                inputs.push_back(d);
            } else if (direction == 0u && !output) {
                output = true;
                outputs.push_back(d);
            }
        }
    }
    return {inputs, outputs};
}

OSStatus devicesChanged(AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*, void*) {
    DispatchQueue::main().async([] {
        auto& system = AudioSystem::shared();
        system.audioDevices.send(system.fetchDevices());
        auto [inputs, outputs] = split(system.audioDevices.value());
        system.inputAudioDevices.send(inputs);
        system.outputAudioDevices.send(outputs);
    });
    return noErr;
}

} // namespace

std::optional<AudioDirection> audioDirection(int rawValue) {
    switch (rawValue) {
    case 1: return AudioDirection::input;
    case 0: return AudioDirection::output;
    case -1: return AudioDirection::unknown;
    default: return std::nullopt;
    }
}

AudioDirection AudioStream::direction() const {
    auto v = read<std::uint32_t>(audioObjectID, address(kAudioStreamPropertyDirection));
    if (v == 0u) return AudioDirection::output;
    if (v == 1u) return AudioDirection::input;
    return AudioDirection::unknown;
}

AudioStreamBasicDescription AudioStream::virtualFormat() const {
    return read<AudioStreamBasicDescription>(audioObjectID, address(kAudioStreamPropertyVirtualFormat)).value_or(AudioStreamBasicDescription{});
}

std::string_view AudioDevice::caseName(TransportType type) {
    static constexpr std::array<std::string_view, 18> names = {
        "Unknown", "BuiltIn", "Aggregate", "AutoAggregate", "Virtual", "PCI", "USB", "FireWire", "Bluetooth", "BluetoothLE",
        "HDMI", "DisplayPort", "AirPlay", "AVB", "Thunderbolt", "ContinuityCaptureWired", "ContinuityCaptureWireless",
        "ContinuityCapture"};
    return names[std::size_t(type)];
}

AudioDevice::TransportType AudioDevice::transportType(std::uint32_t code) {
    static const std::array<std::pair<std::uint32_t, TransportType>, 16> table = {{
        {fourCharCode("bltn"), TransportType::BuiltIn},
        {fourCharCode("grup"), TransportType::Aggregate},
        {fourCharCode("fgrp"), TransportType::AutoAggregate},
        {fourCharCode("virt"), TransportType::Virtual},
        {fourCharCode("pci "), TransportType::PCI},
        {fourCharCode("usb "), TransportType::USB},
        {fourCharCode("1394"), TransportType::FireWire},
        {fourCharCode("blue"), TransportType::Bluetooth},
        {fourCharCode("blea"), TransportType::BluetoothLE},
        {fourCharCode("hdmi"), TransportType::HDMI},
        {fourCharCode("dprt"), TransportType::DisplayPort},
        {fourCharCode("airp"), TransportType::AirPlay},
        {fourCharCode("eavb"), TransportType::AVB},
        {fourCharCode("thun"), TransportType::Thunderbolt},
        {fourCharCode("ccwd"), TransportType::ContinuityCaptureWired},
        {fourCharCode("ccwl"), TransportType::ContinuityCaptureWireless},
    }};
    for (const auto& [c, t] : table)
        if (c == code) return t;
    return TransportType::Unknown;
}

std::optional<AudioDevice> AudioDevice::withAudioObjectID(AudioObjectID id) {
    auto uid = read<std::string>(id, address(kAudioDevicePropertyDeviceUID));
    if (!uid) return std::nullopt;
    return AudioDevice(*uid);
}

std::optional<AudioObjectID> AudioDevice::audioObjectID() const {
    return translate(kAudioHardwarePropertyTranslateUIDToDevice, uniqueID_);
}

std::string AudioDevice::name() const {
    if (uniqueID_ == kLoopbackDeviceUID) return "Microsoft Loopback Driver";
    if (uniqueID_ == kZoomDeviceUID) return "Zoom Audio Device";
    auto id = audioObjectID();
    if (!id) return uniqueID_;
    return read<std::string>(*id, address(kAudioObjectPropertyName)).value_or(uniqueID_);
}

std::vector<AudioStream> AudioDevice::streams() const {
    auto id = audioObjectID();
    if (!id) return {};
    const auto a = address(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeGlobal);
    auto size = AudioHardware::shared()->propertyDataSize(*id, a);
    if (!size || *size == 0) return {};
    auto ids = read<std::vector<AudioObjectID>>(*id, a);
    if (!ids) return {};
    std::vector<AudioStream> result;
    for (auto s : *ids) result.emplace_back(s);
    return result;
}

double AudioDevice::volume() const {
    auto id = audioObjectID();
    if (!id) return 0.0;
    auto v = readControl(*id, kVolume);
    if (!v) return 0.0;
    if (const auto* f = std::get_if<float>(&*v)) return *f;
    return 0.0;
}

void AudioDevice::setVolume(double volume) const {
    if (auto id = audioObjectID()) writeControl(*id, kVolume, float(volume));
}

bool AudioDevice::isMuted() const {
    auto id = audioObjectID();
    if (!id) return false;
    auto v = readControl(*id, kMute);
    if (!v) return false;
    if (const auto* m = std::get_if<std::uint32_t>(&*v)) return *m != 0;
    return false;
}

void AudioDevice::setMuted(bool muted) const {
    if (auto id = audioObjectID()) writeControl(*id, kMute, std::uint32_t(muted ? 1 : 0));
}

AudioDevice::TransportType AudioDevice::transportType() const {
    auto id = audioObjectID();
    if (!id) return TransportType::Unknown;
    auto code = read<std::uint32_t>(*id, address(kAudioDevicePropertyTransportType));
    return code ? transportType(*code) : TransportType::Unknown;
}

std::string AudioDevice::serialNumber() const {
    auto id = audioObjectID();
    if (!id) return "Unknown Serial";
    return read<std::string>(*id, address(kAudioObjectPropertySerialNumber)).value_or("Unknown Serial");
}

std::string AudioDevice::modelUID() const {
    auto id = audioObjectID();
    if (!id) return "Unknown Model";
    return read<std::string>(*id, address(kAudioDevicePropertyModelUID)).value_or("Unknown Model");
}

std::optional<AudioObjectID> AudioBox::audioObjectID() const { return translate(kAudioHardwarePropertyTranslateUIDToBox, uniqueID_); }

bool AudioBox::isAcquired() const {
    auto id = audioObjectID();
    if (!id) return false;
    return read<std::uint32_t>(*id, address(kAudioBoxPropertyAcquired)).value_or(0) != 0;
}

void AudioBox::setAcquired(bool acquired) const {
    if (auto id = audioObjectID()) {
        AudioHardware::shared()->setPropertyData(*id, address(kAudioBoxPropertyAcquired), std::uint32_t(acquired ? 1 : 0));
    }
}

AudioSystem& AudioSystem::shared() {
    static auto* system = new AudioSystem();
    return *system;
}

AudioSystem::AudioSystem() {
    refresh();
    AudioHardware::shared()->addPropertyListener(kAudioObjectSystemObject, address(kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal),
                                                 &devicesChanged, nullptr);
}

void AudioSystem::refresh() {
    audioDevices.send(fetchDevices());
    auto [inputs, outputs] = split(audioDevices.value());
    inputAudioDevices.send(inputs);
    outputAudioDevices.send(outputs);
}

std::optional<AudioDevice> AudioSystem::defaultInputDevice() const { return defaultDevice(kAudioHardwarePropertyDefaultInputDevice); }
void AudioSystem::setDefaultInputDevice(const std::optional<AudioDevice>& device) const {
    setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, device);
}
std::optional<AudioDevice> AudioSystem::defaultOutputDevice() const { return defaultDevice(kAudioHardwarePropertyDefaultOutputDevice); }
void AudioSystem::setDefaultOutputDevice(const std::optional<AudioDevice>& device) const {
    setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, device);
}

std::vector<AudioDevice> AudioSystem::fetchDevices() const {
    const auto a = address(kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal);
    auto size = AudioHardware::shared()->propertyDataSize(kAudioObjectSystemObject, a);
    if (!size || *size / 4 == 0) return {};
    auto ids = read<std::vector<AudioObjectID>>(kAudioObjectSystemObject, a);
    if (!ids) return {};
    std::vector<AudioDevice> devices;
    for (auto id : *ids) {
        if (auto d = AudioDevice::withAudioObjectID(id)) devices.push_back(std::move(*d));
    }
    return devices;
}

} // namespace velmora::audio
