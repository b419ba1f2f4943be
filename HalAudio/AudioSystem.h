#pragma once
// The audio system's devices, streams and boxes as small values around an
// identifier. Every property is read from (or written to) the hardware layer
// when it is used, so a value is always current and a device that has gone
// away reads as missing: no member fails, each falls back to a plain value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AudioDevices.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::audio {

using platform::AudioObjectID;

enum class AudioDirection : int { input = 1, output = 0, unknown = -1 };
std::optional<AudioDirection> audioDirection(int rawValue);

class AudioStream {
public:
    explicit AudioStream(AudioObjectID id) : audioObjectID(id) {}
    AudioObjectID audioObjectID;
    // 0 output, 1 input; anything else, or a failed read, unknown.
    AudioDirection direction() const;
    // All zero when it cannot be read.
    platform::AudioStreamBasicDescription virtualFormat() const;
};

class AudioDevice {
public:
    enum class TransportType {
        Unknown, BuiltIn, Aggregate, AutoAggregate, Virtual, PCI, USB, FireWire, Bluetooth, BluetoothLE, HDMI,
        DisplayPort, AirPlay, AVB, Thunderbolt, ContinuityCaptureWired, ContinuityCaptureWireless, ContinuityCapture
    };
    // The case name, as log lines write it.
    static std::string_view caseName(TransportType type);
    static TransportType transportType(std::uint32_t code);

    // How the meeting application's virtual device identifies itself.
    static constexpr std::string_view kZoomDeviceUID = "zoom.us.zoomaudiodevice.001";
    static constexpr std::string_view kLoopbackDeviceUID = "MSLoopbackDriverDevice_UID";

    explicit AudioDevice(std::string uniqueID) : uniqueID_(std::move(uniqueID)) {}
    // The device with this object identifier; none when its identifier cannot be read.
    static std::optional<AudioDevice> withAudioObjectID(AudioObjectID id);

    const std::string& uniqueID() const { return uniqueID_; }
    // None when the look-up fails or finds no device.
    std::optional<AudioObjectID> audioObjectID() const;
    std::string name() const;
    std::vector<AudioStream> streams() const;
    // The input volume, 0 ... 1, at the main element or else channel 1.
    double volume() const;
    void setVolume(double volume) const;
    bool isMuted() const;
    void setMuted(bool muted) const;
    TransportType transportType() const;
    std::string serialNumber() const;
    std::string modelUID() const;

    bool operator==(const AudioDevice& other) const { return uniqueID_ == other.uniqueID_; }

private:
    std::string uniqueID_;
};

class AudioBox {
public:
    explicit AudioBox(std::string uniqueID) : uniqueID_(std::move(uniqueID)) {}
    const std::string& uniqueID() const { return uniqueID_; }
    std::optional<AudioObjectID> audioObjectID() const;
    bool isAcquired() const;
    void setAcquired(bool acquired) const;
    bool isAvailable() const { return audioObjectID().has_value(); }

private:
    std::string uniqueID_;
};

// The system's device lists, kept current by a device-list listener whose
// changes are published on the main queue.
class AudioSystem {
public:
    static AudioSystem& shared();

    CurrentValueSubject<std::vector<AudioDevice>> audioDevices{{}};
    CurrentValueSubject<std::vector<AudioDevice>> inputAudioDevices{{}};
    CurrentValueSubject<std::vector<AudioDevice>> outputAudioDevices{{}};

    std::optional<AudioDevice> defaultInputDevice() const;
    void setDefaultInputDevice(const std::optional<AudioDevice>& device) const;
    std::optional<AudioDevice> defaultOutputDevice() const;
    void setDefaultOutputDevice(const std::optional<AudioDevice>& device) const;

    // A fresh read of every device, not stored.
    std::vector<AudioDevice> fetchDevices() const;

private:
    AudioSystem();
    void refresh();
};

} // namespace velmora::audio

template <> struct std::hash<velmora::audio::AudioDevice> {
    std::size_t operator()(const velmora::audio::AudioDevice& d) const noexcept { return std::hash<std::string>()(d.uniqueID()); }
};
