#pragma once
// The simulated audio system: devices with their identifiers, names, streams,
// sample rates, volume and mute; the default input and output; property
// listeners called from a notification thread of their own; input units whose
// callbacks arrive on a real-time thread with samples from generated signals;
// the applications whose audio the screen capture records; the microphone
// authorisation. Every platform call can be made to answer a chosen status.
//
// Time runs on one simulated clock (`clockRate` times the wall clock), so a
// test can record a minute in a few seconds. Signals are functions of that
// clock, which keeps the microphone and the captured application audio
// aligned, and lets a microphone hear the speakers: a device with an echo
// picks up what the applications play, delayed and attenuated.
//
// Scenario section "audio" (all keys optional):
//   {"devices": [{"uid": "BuiltInMicrophoneDevice", "name": "MacBook Pro Microphone",
//                 "transport": "bltn", "sampleRate": 48000, "inputChannels": 1,
//                 "outputChannels": 0, "bufferFrameSize": 512, "controls": "main",
//                 "volume": 1.0, "muted": false,
//                 "signal": {"kind": "tone", "frequency": 300, "amplitude": 0.3},
//                 "echo": {"gain": 0.5, "delayMs": 40}}],
//    "defaultInput": "BuiltInMicrophoneDevice", "defaultOutput": "...",
//    "applications": [{"bundleIdentifier": "us.zoom.xos", "pid": 4242, "name": "zoom.us",
//                      "signal": {"kind": "noise", "amplitude": 0.2}}],
//    "displays": [1], "microphoneAuthorization": "authorized", "clockRate": 1}
// Signals: {"kind": "silence" | "tone" (frequency, amplitude) | "noise" (amplitude, seed)
//           | "file" (path, loop) | "sum" (parts)}.
// Events: {"event": "audioDefaultInput", "uid": ...}, {"event": "audioPlug", "device": {...}},
//         {"event": "audioUnplug", "uid": ...}, {"event": "audioSampleRate", "uid": ..., "rate": 44100},
//         {"event": "audioMute", "uid": ..., "muted": true}.
#include <chrono>

#include "Platform/AudioDevices.h"

namespace velmora::platform::sim {

// A signal as a function of the simulated clock.
struct SimulatedSignal {
    enum class Kind { silence, tone, noise, samples, sum };
    Kind kind = Kind::silence;
    double frequency = 440;
    double amplitude = 0.5;
    std::uint64_t seed = 1;
    std::shared_ptr<const std::vector<float>> samples;
    double samplesRate = 48000;
    bool loop = true;
    std::vector<SimulatedSignal> parts;

    static SimulatedSignal silence() { return {}; }
    static SimulatedSignal tone(double frequency, double amplitude);
    // White noise, held for one 1/48000 s step.
    static SimulatedSignal noise(double amplitude, std::uint64_t seed = 1);
    static SimulatedSignal fromSamples(std::vector<float> samples, double rate, bool loop = true);
    static SimulatedSignal sum(std::vector<SimulatedSignal> parts);

    float valueAt(double seconds) const;
    // `frames` values from `startSeconds` on, `rate` per second, scaled by `gain`, added to `out`.
    void addTo(float* out, std::uint32_t frames, double startSeconds, double rate, float gain) const;
};

struct SimulatedAudioDeviceProfile {
    std::optional<std::string> uid;
    std::string name;
    std::uint32_t transportType = fourCharCode("bltn");
    std::string serialNumber;
    std::string modelUID;
    double sampleRate = 48000;
    std::uint32_t bufferFrameSize = 512;
    std::uint32_t inputChannels = 1;
    std::uint32_t outputChannels = 0;
    // Where volume and mute live: the main element, channels 1 and 2, or nowhere.
    enum class Controls { main, channels, none };
    Controls controls = Controls::main;
    float volume = 1.0f;
    bool muted = false;
    // What the first input channel hears; further channels hear `otherChannels`
    // (silence when it has fewer entries).
    SimulatedSignal signal;
    std::vector<SimulatedSignal> otherChannels;
    // The share of what the applications play that reaches this microphone, and its delay.
    double echoGain = 0;
    double echoDelaySeconds = 0;
};

struct SimulatedAudioApplication {
    ShareableApplication application;
    SimulatedSignal signal;
    // The process's own audio: never part of a capture that excludes it.
    bool ownProcess = false;
};

// How the next shareable-content requests answer.
struct SimulatedShareableContentBehaviour {
    double delaySeconds = 0; // wall-clock delay before the completion
    std::optional<FrameworkError> error;
    bool neither = false; // no content and no error
};

class SimulatedAudioSystem {
public:
    // Registered with the simulated desktop (and its scenarios) on first use.
    static SimulatedAudioSystem& shared();

    // Empty: no device, one display (1), no application, authorisation not
    // determined, clock rate 1, no failure.
    void reset();

    // Simple input devices (one mono input stream each); replaces every device.
    void setInputDevices(std::vector<AudioDevice> devices);
    std::vector<AudioDevice> inputDevices() const;
    // While unavailable, `AudioDevices::create()` gives null.
    void setAvailable(bool available);
    std::shared_ptr<AudioDevices> create();

    // Devices. Plugging and unplugging notify the device-list listeners;
    // unplugging the default input makes the first remaining input the default.
    AudioObjectID plug(SimulatedAudioDeviceProfile profile);
    void unplug(const std::string& uid);
    void setDefaultInput(const std::optional<std::string>& uid);
    void setDefaultOutput(const std::optional<std::string>& uid);
    void setNominalSampleRate(const std::string& uid, double rate);
    void setSignal(const std::string& uid, SimulatedSignal signal);
    void setEcho(const std::string& uid, double gain, double delaySeconds);
    std::optional<AudioObjectID> deviceID(const std::string& uid) const;
    // The device's input volume at element 0 (or 1 without a main control), and its mute.
    std::optional<float> inputVolume(const std::string& uid) const;
    std::optional<bool> inputMuted(const std::string& uid) const;
    // Boxes.
    void addBox(const std::string& uid, bool acquired);
    std::optional<bool> boxAcquired(const std::string& uid) const;

    // Failures: `call` is the platform call's name ("AudioObjectGetPropertyData",
    // "AudioUnitSetProperty", "AudioOutputUnitStart", ...), optionally only for one selector.
    void failCall(const std::string& call, OSStatus status, std::optional<std::uint32_t> selector = std::nullopt);
    void clearFailures();
    void setComponentAvailable(bool available);
    // Every render fails with `status` after setting `actionFlags`.
    void setRenderFailure(std::optional<std::pair<OSStatus, std::uint32_t>> failure);
    // Frames rendered by every input unit so far (also the control channel's "audio" state).
    std::uint64_t renderedInputFrames() const;
    // The seconds of sound those frames hold, each at the rate it was rendered at ("renderedInputSeconds").
    double renderedInputSeconds() const;
    // Called on the unit's thread before each input callback (test hook; null clears).
    void setBeforeCallback(std::function<void()> hook);
    // Called on the unit's thread after each input callback with how long it took.
    void setAfterCallback(std::function<void(std::chrono::nanoseconds)> hook);

    // Listeners registered now, as (object, selector) pairs.
    std::vector<std::pair<AudioObjectID, std::uint32_t>> listeners() const;
    // Returns once every notification posted so far has been delivered.
    void waitForNotifications();
    // Input units started and not stopped.
    int runningUnits() const;

    // The clock: simulated seconds since the system was made.
    void setClockRate(double rate);
    double clockRate() const;
    double now() const;

    // What the applications play through the speakers at a moment (own process included).
    float speakersAt(double seconds) const;

    // Screen capture.
    void setDisplays(std::vector<std::uint32_t> displayIDs);
    void setApplications(std::vector<SimulatedAudioApplication> applications);
    void setShareableContentBehaviour(SimulatedShareableContentBehaviour behaviour);
    void failAddStreamOutput(StreamOutputType type, std::optional<FrameworkError> error);
    void setStartCaptureError(std::optional<FrameworkError> error);
    void setStopCaptureError(std::optional<FrameworkError> error);
    // Delivered, in order, by the next stream that delivers a buffer (ahead of it).
    void injectSampleBuffer(SampleBuffer buffer, StreamOutputType type);
    struct StreamRecord {
        ContentFilter filter;
        StreamConfiguration configuration;
    };
    std::vector<StreamRecord> streamsMade() const;
    int runningStreams() const;

    // Microphone authorisation, the same as the simulated permission store's
    // "microphone": each change reaches the other.
    void setMicrophoneAuthorization(MicrophoneAuthorizationStatus status);
    // Takes the permission store's change without telling it back.
    void adoptMicrophoneAuthorization(MicrophoneAuthorizationStatus status);
    // The user's answer to the next request (which then sets the status).
    void setAccessAnswer(bool granted);

    std::shared_ptr<AudioHardware> hardware();
    std::shared_ptr<AudioUnits> units();
    std::shared_ptr<ScreenCapture> screenCapture();
    std::shared_ptr<MicrophoneAuthorization> microphoneAuthorization();

    struct Impl;

private:
    SimulatedAudioSystem();
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora::platform::sim
