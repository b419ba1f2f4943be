#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedPermissionStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

#include "Platform/Sndfile.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/ThreadName.h"

namespace velmora::platform::sim {

// ---------------------------------------------------------------------------
// Signals

namespace {

constexpr double kNoiseRate = 48000;

float noiseAt(std::uint64_t seed, std::int64_t index) {
    // splitmix64 of (seed, index): a counter-based generator, so any moment can be read.
    std::uint64_t z = std::uint64_t(index) * 0x9E3779B97F4A7C15ull + seed * 0xD1B54A32D192ED03ull + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return float(double(z >> 11) * (2.0 / 9007199254740992.0) - 1.0);
}

} // namespace

SimulatedSignal SimulatedSignal::tone(double frequency, double amplitude) {
    SimulatedSignal s;
    s.kind = Kind::tone;
    s.frequency = frequency;
    s.amplitude = amplitude;
    return s;
}

SimulatedSignal SimulatedSignal::noise(double amplitude, std::uint64_t seed) {
    SimulatedSignal s;
    s.kind = Kind::noise;
    s.amplitude = amplitude;
    s.seed = seed;
    return s;
}

SimulatedSignal SimulatedSignal::fromSamples(std::vector<float> samples, double rate, bool loop) {
    SimulatedSignal s;
    s.kind = Kind::samples;
    s.samples = std::make_shared<const std::vector<float>>(std::move(samples));
    s.samplesRate = rate;
    s.loop = loop;
    return s;
}

SimulatedSignal SimulatedSignal::sum(std::vector<SimulatedSignal> parts) {
    SimulatedSignal s;
    s.kind = Kind::sum;
    s.parts = std::move(parts);
    return s;
}

float SimulatedSignal::valueAt(double seconds) const {
    switch (kind) {
    case Kind::silence: return 0;
    case Kind::tone: return float(amplitude * std::sin(2 * std::numbers::pi * frequency * seconds));
    case Kind::noise: return float(amplitude) * noiseAt(seed, std::int64_t(std::floor(seconds * kNoiseRate)));
    case Kind::samples: {
        if (!samples || samples->empty() || seconds < 0) return 0;
        auto index = std::int64_t(std::floor(seconds * samplesRate + 1e-9));
        const auto n = std::int64_t(samples->size());
        if (index >= n) {
            if (!loop) return 0;
            index %= n;
        }
        return (*samples)[std::size_t(index)];
    }
    case Kind::sum: {
        float v = 0;
        for (const auto& p : parts) v += p.valueAt(seconds);
        return v;
    }
    }
    return 0;
}

void SimulatedSignal::addTo(float* out, std::uint32_t frames, double startSeconds, double rate, float gain) const {
    if (kind == Kind::silence || gain == 0) return;
    for (std::uint32_t i = 0; i < frames; ++i) out[i] += gain * valueAt(startSeconds + double(i) / rate);
}

// ---------------------------------------------------------------------------
// The system's state

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Failure {
    std::string call;
    OSStatus status;
    std::optional<std::uint32_t> selector;
};

struct Listener {
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    AudioHardware::ListenerProc proc;
    void* clientData;
};

bool addressMatches(const AudioObjectPropertyAddress& registered, const AudioObjectPropertyAddress& changed) {
    return registered.selector == changed.selector &&
           (registered.scope == changed.scope || registered.scope == kAudioObjectPropertyScopeWildcard ||
            changed.scope == kAudioObjectPropertyScopeWildcard) &&
           (registered.element == changed.element || registered.element == kAudioObjectPropertyElementWildcard ||
            changed.element == kAudioObjectPropertyElementWildcard);
}

// What a microphone render needs, read once per callback.
struct DeviceSnapshot {
    double sampleRate = 0;
    std::uint32_t bufferFrameSize = 0;
    std::uint32_t inputChannels = 0;
    std::shared_ptr<const SimulatedSignal> signal;
    std::shared_ptr<const std::vector<SimulatedSignal>> otherChannels;
    float gain = 1;
    double echoGain = 0;
    double echoDelay = 0;
};

} // namespace

struct SimulatedAudioSystem::Impl {
    struct Device {
        AudioObjectID id = 0;
        SimulatedAudioDeviceProfile profile;
        std::shared_ptr<const SimulatedSignal> signal;
        std::shared_ptr<const std::vector<SimulatedSignal>> otherChannels;
        std::vector<AudioObjectID> inputStreams;
        std::vector<AudioObjectID> outputStreams;
        float volume[3] = {1, 1, 1};
        bool muted[3] = {false, false, false};
    };
    struct Stream {
        AudioObjectID id = 0;
        AudioObjectID device = 0;
        std::uint32_t direction = 0;
        std::uint32_t channels = 0;
    };
    struct Box {
        AudioObjectID id = 0;
        std::string uid;
        bool acquired = false;
    };

    mutable std::mutex lock;
    std::vector<Device> devices;
    std::vector<Stream> streams;
    std::vector<Box> boxes;
    AudioObjectID nextID = 100;
    AudioObjectID defaultInput = kAudioObjectUnknown;
    AudioObjectID defaultOutput = kAudioObjectUnknown;
    bool available = true;
    std::vector<Failure> failures;
    bool componentAvailable = true;
    std::optional<std::pair<OSStatus, std::uint32_t>> renderFailure;
    std::shared_ptr<const std::function<void()>> beforeCallback;
    std::shared_ptr<const std::function<void(std::chrono::nanoseconds)>> afterCallback;
    std::vector<Listener> listeners;

    // Frames the input units have rendered: real sound, which tests wait on
    // since the recording clock is simulated.
    std::atomic<std::uint64_t> renderedInputFrames{0};
    // The same in microseconds of sound, each frame at its unit's rate, so
    // a rate changed half-way still adds up to the seconds played.
    std::atomic<std::uint64_t> renderedInputMicroseconds{0};

    // Notifications, delivered on their own thread, started with the first
    // one: the system is made as the library loads, before the program runs.
    std::mutex notifyLock;
    std::condition_variable notifyChanged;
    std::deque<std::pair<AudioObjectID, AudioObjectPropertyAddress>> pending;
    std::uint64_t posted = 0;
    std::uint64_t delivered = 0;
    bool notifying = false; // under notifyLock

    // Clock.
    mutable std::mutex clockLock;
    double rate = 1;
    SteadyClock::time_point base = SteadyClock::now();
    double baseSeconds = 0;

    // Screen capture.
    std::vector<std::uint32_t> displays{1};
    std::shared_ptr<const std::vector<SimulatedAudioApplication>> applications =
        std::make_shared<const std::vector<SimulatedAudioApplication>>();
    SimulatedShareableContentBehaviour contentBehaviour;
    std::map<StreamOutputType, std::optional<FrameworkError>> addOutputFailures;
    std::optional<FrameworkError> startError;
    std::optional<FrameworkError> stopError;
    std::vector<StreamRecord> streamRecords;
    std::atomic<int> runningStreams{0};
    std::atomic<int> runningUnits{0};
    std::vector<std::pair<SampleBuffer, StreamOutputType>> injected;

    MicrophoneAuthorizationStatus authorization = MicrophoneAuthorizationStatus::notDetermined;
    bool accessAnswer = true;

    std::shared_ptr<AudioHardware> hardware;
    std::shared_ptr<AudioUnits> units;
    std::shared_ptr<ScreenCapture> capture;
    std::shared_ptr<MicrophoneAuthorization> microphone;

    Impl() = default;

    // --- lookups (lock held)
    Device* device(AudioObjectID id) {
        for (auto& d : devices)
            if (d.id == id) return &d;
        return nullptr;
    }
    Device* deviceByUID(const std::string& uid) {
        for (auto& d : devices)
            if (d.profile.uid == uid) return &d;
        return nullptr;
    }
    Stream* stream(AudioObjectID id) {
        for (auto& s : streams)
            if (s.id == id) return &s;
        return nullptr;
    }
    Box* box(AudioObjectID id) {
        for (auto& b : boxes)
            if (b.id == id) return &b;
        return nullptr;
    }
    std::optional<OSStatus> failure(const std::string& call, std::optional<std::uint32_t> selector) const {
        for (const auto& f : failures) {
            if (f.call == call && (!f.selector || f.selector == selector)) return f.status;
        }
        return std::nullopt;
    }

    // --- devices (lock held)
    AudioObjectID add(SimulatedAudioDeviceProfile profile) {
        Device d;
        d.id = nextID++;
        d.signal = std::make_shared<const SimulatedSignal>(profile.signal);
        d.otherChannels = std::make_shared<const std::vector<SimulatedSignal>>(profile.otherChannels);
        for (int e = 0; e < 3; ++e) {
            d.volume[e] = profile.volume;
            d.muted[e] = profile.muted;
        }
        if (profile.inputChannels > 0) {
            streams.push_back({nextID, d.id, 1, profile.inputChannels});
            d.inputStreams.push_back(nextID++);
        }
        if (profile.outputChannels > 0) {
            streams.push_back({nextID, d.id, 0, profile.outputChannels});
            d.outputStreams.push_back(nextID++);
        }
        d.profile = std::move(profile);
        devices.push_back(std::move(d));
        return devices.back().id;
    }

    bool hasControl(const Device& d, std::uint32_t element) const {
        switch (d.profile.controls) {
        case SimulatedAudioDeviceProfile::Controls::main: return element == 0;
        case SimulatedAudioDeviceProfile::Controls::channels: return element == 1 || element == 2;
        case SimulatedAudioDeviceProfile::Controls::none: return false;
        }
        return false;
    }

    float gain(const Device& d) const {
        const int e = d.profile.controls == SimulatedAudioDeviceProfile::Controls::main       ? 0
                      : d.profile.controls == SimulatedAudioDeviceProfile::Controls::channels ? 1
                                                                                         : -1;
        if (e < 0) return 1;
        return d.muted[e] ? 0.0f : d.volume[e];
    }

    std::optional<DeviceSnapshot> snapshot(AudioObjectID id) {
        std::lock_guard guard(lock);
        auto* d = device(id);
        if (!d) return std::nullopt;
        return DeviceSnapshot{d->profile.sampleRate, d->profile.bufferFrameSize, d->profile.inputChannels, d->signal,
                              d->otherChannels, gain(*d), d->profile.echoGain, d->profile.echoDelaySeconds};
    }

    // --- notifications
    void post(AudioObjectID object, AudioObjectPropertyAddress address) {
        std::lock_guard guard(notifyLock);
        pending.emplace_back(object, address);
        ++posted;
        if (!notifying) {
            notifying = true;
            std::thread([this] {
                nameThisThread("SimulatedAudio");
                deliverNotifications();
            }).detach(); // the system lives as long as the process
        }
        notifyChanged.notify_all();
    }

    void deliverNotifications() {
        std::unique_lock guard(notifyLock);
        for (;;) {
            notifyChanged.wait(guard, [this] { return !pending.empty(); });
            auto [object, address] = pending.front();
            pending.pop_front();
            guard.unlock();
            std::vector<Listener> matching;
            {
                std::lock_guard g(lock);
                for (const auto& l : listeners) {
                    if (l.object == object && addressMatches(l.address, address)) matching.push_back(l);
                }
            }
            for (const auto& l : matching) l.proc(object, 1, &address, l.clientData);
            guard.lock();
            ++delivered;
            notifyChanged.notify_all();
        }
    }

    // --- clock
    double now() const {
        std::lock_guard guard(clockLock);
        return baseSeconds + std::chrono::duration<double>(SteadyClock::now() - base).count() * rate;
    }
    // Wall-clock time until the simulated clock reaches `seconds`.
    std::chrono::nanoseconds until(double seconds) const {
        std::lock_guard guard(clockLock);
        const double current = baseSeconds + std::chrono::duration<double>(SteadyClock::now() - base).count() * rate;
        if (current >= seconds) return std::chrono::nanoseconds(0);
        return std::chrono::nanoseconds(std::int64_t((seconds - current) / rate * 1e9));
    }

    float speakersAt(const std::vector<SimulatedAudioApplication>& apps, double seconds) const {
        float v = 0;
        for (const auto& a : apps) v += a.signal.valueAt(seconds);
        return v;
    }
};

// ---------------------------------------------------------------------------
// Hardware

namespace {

using Impl = SimulatedAudioSystem::Impl;

class SimulatedHardware final : public AudioHardware {
public:
    explicit SimulatedHardware(Impl& impl) : s_(impl) {}

    bool hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) override {
        std::lock_guard guard(s_.lock);
        if (object == kAudioObjectSystemObject) {
            switch (address.selector) {
            case kAudioHardwarePropertyDevices:
            case kAudioHardwarePropertyDefaultInputDevice:
            case kAudioHardwarePropertyDefaultOutputDevice:
            case kAudioHardwarePropertyTranslateUIDToDevice:
            case kAudioHardwarePropertyTranslateUIDToBox: return true;
            default: return false;
            }
        }
        if (auto* d = s_.device(object)) {
            switch (address.selector) {
            case kAudioDevicePropertyVolumeScalar:
            case kAudioDevicePropertyMute: return s_.hasControl(*d, address.element);
            case kAudioDevicePropertyDeviceUID: return d->profile.uid.has_value();
            case kAudioObjectPropertySerialNumber: return !d->profile.serialNumber.empty();
            case kAudioDevicePropertyModelUID: return !d->profile.modelUID.empty();
            case kAudioObjectPropertyName:
            case kAudioDevicePropertyTransportType:
            case kAudioDevicePropertyStreams:
            case kAudioDevicePropertyNominalSampleRate:
            case kAudioDevicePropertyBufferFrameSize: return true;
            default: return false;
            }
        }
        if (s_.stream(object)) {
            return address.selector == kAudioStreamPropertyDirection || address.selector == kAudioStreamPropertyVirtualFormat;
        }
        if (s_.box(object)) return address.selector == kAudioBoxPropertyAcquired;
        return false;
    }

    std::expected<std::uint32_t, OSStatus> propertyDataSize(AudioObjectID object,
                                                            const AudioObjectPropertyAddress& address) override {
        {
            std::lock_guard guard(s_.lock);
            if (auto f = s_.failure("AudioObjectGetPropertyDataSize", address.selector)) return std::unexpected(*f);
        }
        auto value = read(object, address, std::nullopt, false);
        if (!value) return std::unexpected(value.error());
        return std::visit(
            [](const auto& v) -> std::uint32_t {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::vector<AudioObjectID>>) return std::uint32_t(v.size() * 4);
                else if constexpr (std::is_same_v<T, std::string>) return 8;
                else return sizeof(T);
            },
            *value);
    }

    std::expected<AudioPropertyValue, OSStatus> propertyData(AudioObjectID object,
                                                             const AudioObjectPropertyAddress& address,
                                                             const std::optional<std::string>& qualifier) override {
        return read(object, address, qualifier, true);
    }

    OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                             const AudioPropertyValue& value) override {
        std::vector<std::pair<AudioObjectID, AudioObjectPropertyAddress>> changed;
        {
            std::lock_guard guard(s_.lock);
            if (auto f = s_.failure("AudioObjectSetPropertyData", address.selector)) return *f;
            if (object == kAudioObjectSystemObject) {
                if (address.selector != kAudioHardwarePropertyDefaultInputDevice &&
                    address.selector != kAudioHardwarePropertyDefaultOutputDevice) {
                    return kAudioHardwareUnknownPropertyError;
                }
                const auto* id = std::get_if<std::uint32_t>(&value);
                if (!id) return kAudioHardwareBadPropertySizeError;
                if (!s_.device(*id)) return kAudioHardwareIllegalOperationError;
                auto& target = address.selector == kAudioHardwarePropertyDefaultInputDevice ? s_.defaultInput : s_.defaultOutput;
                if (target != *id) {
                    target = *id;
                    changed.emplace_back(object, AudioObjectPropertyAddress{address.selector});
                }
            } else if (auto* d = s_.device(object)) {
                switch (address.selector) {
                case kAudioDevicePropertyVolumeScalar: {
                    if (!s_.hasControl(*d, address.element)) return kAudioHardwareUnknownPropertyError;
                    const auto* v = std::get_if<float>(&value);
                    if (!v) return kAudioHardwareBadPropertySizeError;
                    d->volume[address.element] = std::clamp(*v, 0.0f, 1.0f);
                    break;
                }
                case kAudioDevicePropertyMute: {
                    if (!s_.hasControl(*d, address.element)) return kAudioHardwareUnknownPropertyError;
                    const auto* v = std::get_if<std::uint32_t>(&value);
                    if (!v) return kAudioHardwareBadPropertySizeError;
                    d->muted[address.element] = *v != 0;
                    break;
                }
                case kAudioDevicePropertyNominalSampleRate: {
                    const auto* v = std::get_if<double>(&value);
                    if (!v || *v <= 0) return kAudioHardwareIllegalOperationError;
                    if (d->profile.sampleRate == *v) return noErr;
                    d->profile.sampleRate = *v;
                    break;
                }
                default: return kAudioHardwareUnknownPropertyError;
                }
                changed.emplace_back(object, address);
            } else if (auto* b = s_.box(object)) {
                if (address.selector != kAudioBoxPropertyAcquired) return kAudioHardwareUnknownPropertyError;
                const auto* v = std::get_if<std::uint32_t>(&value);
                if (!v) return kAudioHardwareBadPropertySizeError;
                b->acquired = *v != 0;
                changed.emplace_back(object, address);
            } else {
                return kAudioHardwareBadObjectError;
            }
        }
        for (const auto& [o, a] : changed) s_.post(o, a);
        return noErr;
    }

    OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address, ListenerProc proc,
                                 void* clientData) override {
        std::lock_guard guard(s_.lock);
        if (auto f = s_.failure("AudioObjectAddPropertyListener", address.selector)) return *f;
        if (!proc) return kAudio_ParamError;
        if (object != kAudioObjectSystemObject && !s_.device(object) && !s_.stream(object) && !s_.box(object)) {
            return kAudioHardwareBadObjectError;
        }
        s_.listeners.push_back({object, address, proc, clientData});
        return noErr;
    }

    OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address, ListenerProc proc,
                                    void* clientData) override {
        std::lock_guard guard(s_.lock);
        if (auto f = s_.failure("AudioObjectRemovePropertyListener", address.selector)) return *f;
        auto it = std::find_if(s_.listeners.begin(), s_.listeners.end(), [&](const Listener& l) {
            return l.object == object && l.address == address && l.proc == proc && l.clientData == clientData;
        });
        // Removing from a device that has gone away succeeds: its listeners went with it.
        if (it == s_.listeners.end()) {
            return object == kAudioObjectSystemObject || s_.device(object) ? kAudioHardwareIllegalOperationError : noErr;
        }
        s_.listeners.erase(it);
        return noErr;
    }

private:
    std::expected<AudioPropertyValue, OSStatus> read(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                     const std::optional<std::string>& qualifier, bool asData) {
        std::lock_guard guard(s_.lock);
        if (asData) {
            if (auto f = s_.failure("AudioObjectGetPropertyData", address.selector)) return std::unexpected(*f);
        }
        if (object == kAudioObjectSystemObject) {
            switch (address.selector) {
            case kAudioHardwarePropertyDevices: {
                std::vector<AudioObjectID> ids;
                for (const auto& d : s_.devices) ids.push_back(d.id);
                return ids;
            }
            case kAudioHardwarePropertyDefaultInputDevice: return std::uint32_t(s_.defaultInput);
            case kAudioHardwarePropertyDefaultOutputDevice: return std::uint32_t(s_.defaultOutput);
            case kAudioHardwarePropertyTranslateUIDToDevice: {
                if (!qualifier) return asData ? std::expected<AudioPropertyValue, OSStatus>(std::unexpected(kAudio_ParamError))
                                              : AudioPropertyValue(std::uint32_t(0));
                auto* d = s_.deviceByUID(*qualifier);
                return std::uint32_t(d ? d->id : kAudioObjectUnknown);
            }
            case kAudioHardwarePropertyTranslateUIDToBox: {
                if (!qualifier) return asData ? std::expected<AudioPropertyValue, OSStatus>(std::unexpected(kAudio_ParamError))
                                              : AudioPropertyValue(std::uint32_t(0));
                for (const auto& b : s_.boxes)
                    if (b.uid == *qualifier) return std::uint32_t(b.id);
                return std::uint32_t(kAudioObjectUnknown);
            }
            default: return std::unexpected(kAudioHardwareUnknownPropertyError);
            }
        }
        if (auto* d = s_.device(object)) {
            switch (address.selector) {
            case kAudioDevicePropertyDeviceUID:
                if (!d->profile.uid) return std::unexpected(kAudioHardwareUnknownPropertyError);
                return *d->profile.uid;
            case kAudioObjectPropertyName: return d->profile.name;
            case kAudioDevicePropertyTransportType: return d->profile.transportType;
            case kAudioObjectPropertySerialNumber:
                if (d->profile.serialNumber.empty()) return std::unexpected(kAudioHardwareUnknownPropertyError);
                return d->profile.serialNumber;
            case kAudioDevicePropertyModelUID:
                if (d->profile.modelUID.empty()) return std::unexpected(kAudioHardwareUnknownPropertyError);
                return d->profile.modelUID;
            case kAudioDevicePropertyStreams: {
                if (address.scope == kAudioObjectPropertyScopeInput) return d->inputStreams;
                if (address.scope == kAudioObjectPropertyScopeOutput) return d->outputStreams;
                auto all = d->inputStreams;
                all.insert(all.end(), d->outputStreams.begin(), d->outputStreams.end());
                return all;
            }
            case kAudioDevicePropertyNominalSampleRate: return d->profile.sampleRate;
            case kAudioDevicePropertyBufferFrameSize: return d->profile.bufferFrameSize;
            case kAudioDevicePropertyVolumeScalar:
                if (!s_.hasControl(*d, address.element)) return std::unexpected(kAudioHardwareUnknownPropertyError);
                return d->volume[address.element];
            case kAudioDevicePropertyMute:
                if (!s_.hasControl(*d, address.element)) return std::unexpected(kAudioHardwareUnknownPropertyError);
                return std::uint32_t(d->muted[address.element] ? 1 : 0);
            default: return std::unexpected(kAudioHardwareUnknownPropertyError);
            }
        }
        if (auto* st = s_.stream(object)) {
            switch (address.selector) {
            case kAudioStreamPropertyDirection: return st->direction;
            case kAudioStreamPropertyVirtualFormat: {
                auto* d = s_.device(st->device);
                AudioStreamBasicDescription f;
                f.mSampleRate = d ? d->profile.sampleRate : 48000;
                f.mFormatID = kAudioFormatLinearPCM;
                f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
                f.mBytesPerPacket = 4 * st->channels;
                f.mFramesPerPacket = 1;
                f.mBytesPerFrame = 4 * st->channels;
                f.mChannelsPerFrame = st->channels;
                f.mBitsPerChannel = 32;
                return f;
            }
            default: return std::unexpected(kAudioHardwareUnknownPropertyError);
            }
        }
        if (auto* b = s_.box(object)) {
            if (address.selector == kAudioBoxPropertyAcquired) return std::uint32_t(b->acquired ? 1 : 0);
            return std::unexpected(kAudioHardwareUnknownPropertyError);
        }
        return std::unexpected(kAudioHardwareBadObjectError);
    }

    Impl& s_;
};

// ---------------------------------------------------------------------------
// Input units

class SimulatedInputUnit final : public AudioInputUnit {
public:
    explicit SimulatedInputUnit(Impl& impl) : s_(impl) {}
    ~SimulatedInputUnit() override { halt(); }

    OSStatus setProperty(std::uint32_t property, std::uint32_t scope, std::uint32_t element,
                         const AudioUnitPropertyValue& value) override {
        if (auto f = failure("AudioUnitSetProperty", property)) return *f;
        std::lock_guard guard(lock_);
        switch (property) {
        case kAudioOutputUnitProperty_EnableIO:
            if (!std::holds_alternative<std::uint32_t>(value)) return kAudio_ParamError;
            if (scope == kAudioUnitScope_Input && element == 1) inputEnabled_ = std::get<std::uint32_t>(value) != 0;
            else if (scope == kAudioUnitScope_Output && element == 0) outputEnabled_ = std::get<std::uint32_t>(value) != 0;
            else return kAudioUnitErr_InvalidElement;
            return noErr;
        case kAudioOutputUnitProperty_CurrentDevice: {
            if (!std::holds_alternative<std::uint32_t>(value)) return kAudio_ParamError;
            const auto id = std::get<std::uint32_t>(value);
            if (!s_.snapshot(id)) return kAudioUnitErr_InvalidPropertyValue;
            device_ = id;
            return noErr;
        }
        case kAudioOutputUnitProperty_StartTimestampsAtZero:
            if (!std::holds_alternative<std::uint32_t>(value)) return kAudio_ParamError;
            return noErr;
        case kAudioOutputUnitProperty_SetInputCallback:
            if (!std::holds_alternative<AURenderCallbackStruct>(value)) return kAudio_ParamError;
            callback_ = std::get<AURenderCallbackStruct>(value);
            return noErr;
        case kAudioUnitProperty_StreamFormat:
            if (!std::holds_alternative<AudioStreamBasicDescription>(value)) return kAudio_ParamError;
            if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
            formats_[{scope, element}] = std::get<AudioStreamBasicDescription>(value);
            return noErr;
        default: return kAudioUnitErr_InvalidProperty;
        }
    }

    std::expected<AudioUnitPropertyValue, OSStatus> property(std::uint32_t property, std::uint32_t scope,
                                                             std::uint32_t element) override {
        if (auto f = failure("AudioUnitGetProperty", property)) return std::unexpected(*f);
        std::lock_guard guard(lock_);
        switch (property) {
        case kAudioUnitProperty_StreamFormat: {
            auto it = formats_.find({scope, element});
            if (it != formats_.end()) return it->second;
            AudioStreamBasicDescription f;
            f.mSampleRate = 44100;
            f.mFormatID = kAudioFormatLinearPCM;
            f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
            f.mBytesPerPacket = 4;
            f.mFramesPerPacket = 1;
            f.mBytesPerFrame = 4;
            f.mChannelsPerFrame = 2;
            f.mBitsPerChannel = 32;
            return f;
        }
        case kAudioDevicePropertyBufferFrameSize: {
            auto d = s_.snapshot(device_);
            if (!d) return std::unexpected(kAudioUnitErr_Uninitialized);
            return d->bufferFrameSize;
        }
        case kAudioOutputUnitProperty_CurrentDevice: return std::uint32_t(device_);
        default: return std::unexpected(kAudioUnitErr_InvalidProperty);
        }
    }

    OSStatus initialize() override {
        if (auto f = failure("AudioUnitInitialize", std::nullopt)) return *f;
        std::lock_guard guard(lock_);
        if (device_ == kAudioObjectUnknown) return kAudioUnitErr_FailedInitialization;
        initialized_ = true;
        return noErr;
    }

    OSStatus uninitialize() override {
        if (auto f = failure("AudioUnitUninitialize", std::nullopt)) return *f;
        std::lock_guard guard(lock_);
        initialized_ = false;
        return noErr;
    }

    OSStatus start() override {
        if (auto f = failure("AudioOutputUnitStart", std::nullopt)) return *f;
        std::unique_lock guard(lock_);
        if (!initialized_) return kAudioUnitErr_Uninitialized;
        if (running_) return noErr;
        auto device = s_.snapshot(device_);
        if (!device) return kAudioHardwareBadObjectError;
        auto it = formats_.find({kAudioUnitScope_Output, 1});
        rate_ = it != formats_.end() && it->second.mSampleRate > 0 ? it->second.mSampleRate : device->sampleRate;
        frames_ = device->bufferFrameSize;
        stopping_ = false;
        running_ = true;
        guard.unlock();
        if (thread_.joinable()) thread_.join();
        ++s_.runningUnits;
        // The first buffer starts when the unit starts, however late its thread is scheduled.
        const double position = std::floor(s_.now() * rate_);
        thread_ = std::thread([this, position] {
            nameThisThread("SimulatedUnit");
            run(position);
        });
        return noErr;
    }

    OSStatus stop() override {
        if (auto f = failure("AudioOutputUnitStop", std::nullopt)) return *f;
        halt();
        return noErr;
    }

    OSStatus render(std::uint32_t* actionFlags, const AudioTimeStamp& timeStamp, std::uint32_t, std::uint32_t frameCount,
                    AudioBufferList& data) override {
        {
            std::lock_guard guard(s_.lock);
            if (auto f = s_.failure("AudioUnitRender", std::nullopt)) return *f;
            if (s_.renderFailure) {
                if (actionFlags) *actionFlags |= s_.renderFailure->second;
                return s_.renderFailure->first;
            }
        }
        auto device = s_.snapshot(device_);
        if (!device) return kAudioHardwareBadObjectError;
        if (data.buffers.empty()) return kAudio_ParamError;
        std::shared_ptr<const std::vector<SimulatedAudioApplication>> apps;
        if (device->echoGain != 0) {
            std::lock_guard guard(s_.lock);
            apps = s_.applications;
        }
        const double rate = rate_ > 0 ? rate_ : device->sampleRate;
        const double start = timeStamp.sampleTime / rate;
        for (std::size_t c = 0; c < data.buffers.size(); ++c) {
            auto& b = data.buffers[c];
            if (!b.data || b.dataByteSize < frameCount * sizeof(float)) return kAudio_ParamError;
            std::fill(b.data, b.data + frameCount, 0.0f);
            if (c >= device->inputChannels) continue;
            if (c == 0) device->signal->addTo(b.data, frameCount, start, rate, 1.0f);
            else if (c - 1 < device->otherChannels->size()) (*device->otherChannels)[c - 1].addTo(b.data, frameCount, start, rate, 1.0f);
            if (apps && !apps->empty()) {
                for (std::uint32_t i = 0; i < frameCount; ++i) {
                    b.data[i] += float(device->echoGain) *
                                 s_.speakersAt(*apps, start + double(i) / rate - device->echoDelay);
                }
            }
            if (device->gain != 1.0f) {
                for (std::uint32_t i = 0; i < frameCount; ++i) b.data[i] *= device->gain;
            }
        }
        s_.renderedInputFrames += frameCount;
        s_.renderedInputMicroseconds += std::uint64_t(std::llround(double(frameCount) * 1e6 / rate));
        return noErr;
    }

private:
    std::optional<OSStatus> failure(const std::string& call, std::optional<std::uint32_t> selector) {
        std::lock_guard guard(s_.lock);
        return s_.failure(call, selector);
    }

    // Ends the callbacks; returns once none is running, except when called from
    // inside one, where the thread ends after the callback returns.
    void halt() {
        std::unique_lock guard(lock_);
        const bool wasRunning = running_;
        running_ = false;
        stopping_ = true;
        wake_.notify_all();
        guard.unlock();
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
        if (wasRunning) --s_.runningUnits;
    }

    void run(double position) {
        std::uint32_t flags = 0;
        for (;;) {
            std::unique_lock guard(lock_);
            const double due = (position + frames_) / rate_;
            if (wake_.wait_for(guard, s_.until(due), [this] { return stopping_; })) return;
            if (s_.until(due).count() > 0) continue;
            const auto callback = callback_;
            const auto frames = frames_;
            guard.unlock();
            if (!s_.snapshot(device_)) {
                // The device went away: no more input until it returns.
                position += frames;
                continue;
            }
            std::shared_ptr<const std::function<void()>> hook;
            std::shared_ptr<const std::function<void(std::chrono::nanoseconds)>> after;
            {
                std::lock_guard g(s_.lock);
                hook = s_.beforeCallback;
                after = s_.afterCallback;
            }
            if (hook && *hook) (*hook)();
            if (callback.inputProc) {
                flags = 0;
                AudioTimeStamp ts{position, 0};
                const auto began = SteadyClock::now();
                callback.inputProc(callback.inputProcRefCon, &flags, &ts, 1, frames, nullptr);
                if (after && *after) (*after)(SteadyClock::now() - began);
            }
            position += frames;
        }
    }

    Impl& s_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, AudioStreamBasicDescription> formats_;
    AURenderCallbackStruct callback_;
    AudioObjectID device_ = kAudioObjectUnknown;
    bool inputEnabled_ = false;
    bool outputEnabled_ = true;
    bool initialized_ = false;
    bool running_ = false;
    bool stopping_ = false;
    double rate_ = 0;
    std::uint32_t frames_ = 512;
    std::thread thread_;
};

class SimulatedUnits final : public AudioUnits {
public:
    explicit SimulatedUnits(Impl& impl) : s_(impl) {}

    bool findComponent(const AudioComponentDescription& d) override {
        std::lock_guard guard(s_.lock);
        return s_.componentAvailable && d.componentType == kAudioUnitType_Output &&
               d.componentSubType == kAudioUnitSubType_HALOutput && d.componentManufacturer == kAudioUnitManufacturer_Apple;
    }

    std::expected<std::unique_ptr<AudioInputUnit>, OSStatus> newInstance(const AudioComponentDescription& d) override {
        {
            std::lock_guard guard(s_.lock);
            if (auto f = s_.failure("AudioComponentInstanceNew", std::nullopt)) return std::unexpected(*f);
        }
        if (!findComponent(d)) return std::unexpected(kAudioUnitErr_FailedInitialization);
        return std::make_unique<SimulatedInputUnit>(s_);
    }

private:
    Impl& s_;
};

// ---------------------------------------------------------------------------
// Screen capture

FrameworkError captureError(std::int64_t code, std::string description) {
    return {kScreenCaptureErrorDomain, code, std::move(description)};
}

// A framework thread for one completion.
void onFrameworkThread(std::function<void()> work, std::chrono::nanoseconds delay = {}) {
    std::thread([work = std::move(work), delay] {
        nameThisThread("SimulatedAudio");
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        work();
    }).detach();
}

class SimulatedStream final : public CaptureStream {
public:
    SimulatedStream(Impl& impl, ContentFilter filter, StreamConfiguration configuration)
        : state_(std::make_shared<State>(impl, std::move(filter), configuration)) {}
    ~SimulatedStream() override { state_->halt(); }

    std::optional<FrameworkError> addStreamOutput(std::shared_ptr<StreamOutput> output, StreamOutputType type,
                                                  BlockExecutor queue) override {
        {
            std::lock_guard guard(state_->s.lock);
            auto it = state_->s.addOutputFailures.find(type);
            if (it != state_->s.addOutputFailures.end() && it->second) return it->second;
        }
        std::lock_guard guard(state_->lock);
        state_->outputs.push_back({std::move(output), type, std::move(queue)});
        return std::nullopt;
    }

    void startCapture(std::function<void(std::optional<FrameworkError>)> completion) override {
        auto state = state_;
        onFrameworkThread([state, completion = std::move(completion)] {
            std::optional<FrameworkError> error;
            {
                std::lock_guard guard(state->s.lock);
                error = state->s.startError;
            }
            if (!error) state->begin();
            completion(error);
        });
    }

    void stopCapture(std::function<void(std::optional<FrameworkError>)> completion) override {
        auto state = state_;
        onFrameworkThread([state, completion = std::move(completion)] {
            std::optional<FrameworkError> error;
            {
                std::lock_guard guard(state->s.lock);
                error = state->s.stopError;
            }
            if (!state->halt() && !error) {
                error = captureError(kScreenCaptureErrorAttemptToStopStreamState, "The stream is already stopped.");
            }
            completion(error);
        });
    }

private:
    struct Output {
        std::shared_ptr<StreamOutput> output;
        StreamOutputType type;
        BlockExecutor queue;
    };

    struct State : std::enable_shared_from_this<State> {
        State(Impl& impl, ContentFilter f, StreamConfiguration c) : s(impl), filter(std::move(f)), configuration(c) {}
        Impl& s;
        ContentFilter filter;
        StreamConfiguration configuration;
        std::mutex lock;
        std::condition_variable wake;
        std::vector<Output> outputs;
        bool running = false;
        bool stopping = false;
        std::thread feeder;

        void begin() {
            std::lock_guard guard(lock);
            if (running) return;
            running = true;
            stopping = false;
            ++s.runningStreams;
            const double position = std::floor(s.now() * configuration.sampleRate);
            feeder = std::thread([self = shared_from_this(), position] {
                nameThisThread("SimulatedStream");
                self->feed(position);
            });
        }

        // True when it was running.
        bool halt() {
            std::unique_lock guard(lock);
            const bool was = running;
            running = false;
            stopping = true;
            wake.notify_all();
            guard.unlock();
            if (feeder.joinable()) {
                if (feeder.get_id() == std::this_thread::get_id()) feeder.detach();
                else feeder.join();
            }
            if (was) --s.runningStreams;
            return was;
        }

        void deliver(std::shared_ptr<const SampleBuffer> buffer, StreamOutputType type) {
            std::vector<Output> targets;
            {
                std::lock_guard guard(lock);
                targets = outputs;
            }
            for (auto& o : targets) {
                if (o.type != type) continue;
                o.queue([output = o.output, buffer, type] { output->didOutputSampleBuffer(*buffer, type); });
            }
        }

        void feed(double position) {
            constexpr std::uint32_t kFrames = 1024;
            const double rate = configuration.sampleRate;
            const std::uint32_t channels = std::max<std::uint32_t>(1, configuration.channelCount);
            std::uint64_t count = 0;
            for (;;) {
                {
                    std::unique_lock guard(lock);
                    const double due = (position + kFrames) / rate;
                    if (wake.wait_for(guard, s.until(due), [this] { return stopping; })) return;
                    if (s.until(due).count() > 0) continue;
                }
                std::shared_ptr<const std::vector<SimulatedAudioApplication>> apps;
                std::vector<std::pair<SampleBuffer, StreamOutputType>> injected;
                {
                    std::lock_guard guard(s.lock);
                    apps = s.applications;
                    injected.swap(s.injected);
                }
                for (auto& [buffer, type] : injected) deliver(std::make_shared<const SampleBuffer>(std::move(buffer)), type);
                if (count++ % 4 == 0) {
                    auto screen = std::make_shared<SampleBuffer>();
                    screen->formatDescription = FormatDescription{};
                    deliver(screen, StreamOutputType::screen);
                }
                if (configuration.capturesAudio) {
                    auto buffer = std::make_shared<SampleBuffer>();
                    AudioStreamBasicDescription f;
                    f.mSampleRate = rate;
                    f.mFormatID = kAudioFormatLinearPCM;
                    f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
                    f.mBytesPerPacket = 4;
                    f.mFramesPerPacket = 1;
                    f.mBytesPerFrame = 4;
                    f.mChannelsPerFrame = channels;
                    f.mBitsPerChannel = 32;
                    buffer->formatDescription = FormatDescription{f};
                    buffer->frameCount = kFrames;
                    std::vector<float> mono(kFrames, 0.0f);
                    for (const auto& a : *apps) {
                        if (filter.includedApplication) {
                            if (a.application.bundleIdentifier != filter.includedApplication->bundleIdentifier) continue;
                        } else if (a.ownProcess && configuration.excludesCurrentProcessAudio) {
                            continue;
                        }
                        a.signal.addTo(mono.data(), kFrames, position / rate, rate, 1.0f);
                    }
                    buffer->channels.assign(channels, mono);
                    deliver(buffer, StreamOutputType::audio);
                }
                position += kFrames;
            }
        }
    };

    std::shared_ptr<State> state_;
};

class SimulatedScreenCapture final : public ScreenCapture {
public:
    explicit SimulatedScreenCapture(Impl& impl) : s_(impl) {}

    void shareableContent(bool, bool,
                          std::function<void(std::optional<ShareableContent>, std::optional<FrameworkError>)> completion) override {
        SimulatedShareableContentBehaviour behaviour;
        ShareableContent content;
        {
            std::lock_guard guard(s_.lock);
            behaviour = s_.contentBehaviour;
            for (auto id : s_.displays) content.displays.push_back({id});
            for (const auto& a : *s_.applications) content.applications.push_back(a.application);
        }
        onFrameworkThread(
            [behaviour, content, completion = std::move(completion)] {
                if (behaviour.error) completion(std::nullopt, behaviour.error);
                else if (behaviour.neither) completion(std::nullopt, std::nullopt);
                else completion(content, std::nullopt);
            },
            std::chrono::nanoseconds(std::int64_t(behaviour.delaySeconds * 1e9)));
    }

    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& configuration) override {
        {
            std::lock_guard guard(s_.lock);
            s_.streamRecords.push_back({filter, configuration});
        }
        return std::make_unique<SimulatedStream>(s_, filter, configuration);
    }

private:
    Impl& s_;
};

// ---------------------------------------------------------------------------
// Microphone authorisation

// The desktop has one microphone permission: what the permission store says
// (System Settings' list) and what the audio system answers are the same.
namespace {
void tellPermissionStore(MicrophoneAuthorizationStatus status) {
    if (auto store = std::dynamic_pointer_cast<SimulatedPermissionStore>(PermissionStore::shared())) {
        store->adopt(PrivacyService::microphone, AuthorizationStatus(static_cast<int>(status)));
    }
}
} // namespace

class SimulatedMicrophoneAuthorization final : public MicrophoneAuthorization {
public:
    explicit SimulatedMicrophoneAuthorization(Impl& impl) : s_(impl) {}

    MicrophoneAuthorizationStatus status() override {
        std::lock_guard guard(s_.lock);
        return s_.authorization;
    }

    void requestAccess(std::function<void(bool)> completion) override {
        bool granted;
        {
            std::lock_guard guard(s_.lock);
            if (s_.authorization == MicrophoneAuthorizationStatus::notDetermined) {
                s_.authorization = s_.accessAnswer ? MicrophoneAuthorizationStatus::authorized : MicrophoneAuthorizationStatus::denied;
            }
            granted = s_.authorization == MicrophoneAuthorizationStatus::authorized;
        }
        tellPermissionStore(status());
        onFrameworkThread([granted, completion = std::move(completion)] { completion(granted); });
    }

private:
    Impl& s_;
};

class SimulatedAudioDevices final : public AudioDevices {
public:
    std::vector<AudioDevice> allInputDevices() const override { return SimulatedAudioSystem::shared().inputDevices(); }
};

// ---------------------------------------------------------------------------
// Scenarios

using Result = SimulatedScenario::Result;

std::string text(const QJsonValue& v) { return v.toString().toStdString(); }

std::expected<SimulatedSignal, std::string> signalFrom(const QJsonValue& json) {
    if (json.isUndefined() || json.isNull()) return SimulatedSignal::silence();
    const auto o = json.toObject();
    const auto kind = text(o["kind"]);
    if (kind == "silence") return SimulatedSignal::silence();
    if (kind == "tone") return SimulatedSignal::tone(o["frequency"].toDouble(440), o["amplitude"].toDouble(0.5));
    if (kind == "noise") return SimulatedSignal::noise(o["amplitude"].toDouble(0.1), std::uint64_t(o["seed"].toInteger(1)));
    if (kind == "file") {
        SF_INFO info{};
        const auto path = text(o["path"]);
        const Sndfile* sf = Sndfile::get();
        if (!sf) return std::unexpected("cannot read " + path + ": " + Sndfile::unavailableReason());
        SNDFILE* file = sf->sf_open(path.c_str(), SFM_READ, &info);
        if (!file) return std::unexpected("cannot read " + path + ": " + sf->sf_strerror(nullptr));
        std::vector<float> frames(std::size_t(info.frames) * std::size_t(info.channels));
        sf->sf_readf_float(file, frames.data(), info.frames);
        sf->sf_close(file);
        std::vector<float> first(std::size_t(info.frames));
        for (sf_count_t i = 0; i < info.frames; ++i) first[std::size_t(i)] = frames[std::size_t(i * info.channels)];
        return SimulatedSignal::fromSamples(std::move(first), info.samplerate, o["loop"].toBool(true));
    }
    if (kind == "sum") {
        std::vector<SimulatedSignal> parts;
        for (const auto& p : o["parts"].toArray()) {
            auto s = signalFrom(p);
            if (!s) return s;
            parts.push_back(std::move(*s));
        }
        return SimulatedSignal::sum(std::move(parts));
    }
    return std::unexpected("unknown signal kind " + kind);
}

std::uint32_t transportFrom(const QJsonValue& v) {
    auto t = text(v);
    if (t.size() != 4) return fourCharCode("bltn");
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

std::expected<SimulatedAudioDeviceProfile, std::string> deviceFrom(const QJsonValue& json) {
    const auto o = json.toObject();
    SimulatedAudioDeviceProfile profile;
    if (o["uid"].isString()) profile.uid = text(o["uid"]);
    profile.name = o.contains("name") ? text(o["name"]) : profile.uid.value_or("");
    if (o.contains("transport")) profile.transportType = transportFrom(o["transport"]);
    profile.serialNumber = text(o["serialNumber"]);
    profile.modelUID = text(o["modelUID"]);
    profile.sampleRate = o["sampleRate"].toDouble(48000);
    profile.bufferFrameSize = std::uint32_t(o["bufferFrameSize"].toInt(512));
    profile.inputChannels = std::uint32_t(o["inputChannels"].toInt(1));
    profile.outputChannels = std::uint32_t(o["outputChannels"].toInt(0));
    const auto controls = text(o["controls"]);
    if (controls == "channels") profile.controls = SimulatedAudioDeviceProfile::Controls::channels;
    else if (controls == "none") profile.controls = SimulatedAudioDeviceProfile::Controls::none;
    profile.volume = float(o["volume"].toDouble(1.0));
    profile.muted = o["muted"].toBool(false);
    auto signal = signalFrom(o["signal"]);
    if (!signal) return std::unexpected(signal.error());
    profile.signal = std::move(*signal);
    const auto echo = o["echo"].toObject();
    profile.echoGain = echo["gain"].toDouble(0);
    profile.echoDelaySeconds = echo["delayMs"].toDouble(0) / 1000.0;
    return profile;
}

std::optional<MicrophoneAuthorizationStatus> authorizationFrom(const QJsonValue& v) {
    if (v.isDouble()) {
        const int n = v.toInt(-1);
        if (n >= 0 && n <= 3) return MicrophoneAuthorizationStatus(n);
        return std::nullopt;
    }
    const auto t = text(v);
    if (t == "notDetermined") return MicrophoneAuthorizationStatus::notDetermined;
    if (t == "restricted") return MicrophoneAuthorizationStatus::restricted;
    if (t == "denied") return MicrophoneAuthorizationStatus::denied;
    if (t == "authorized") return MicrophoneAuthorizationStatus::authorized;
    return std::nullopt;
}

Result loadSection(SimulatedAudioSystem& system, const QJsonValue& json) {
    const auto o = json.toObject();
    const auto devices = o["devices"].toArray();
    for (qsizetype i = 0; i < devices.size(); ++i) {
        auto profile = deviceFrom(devices[i]);
        if (!profile) return std::unexpected("devices[" + std::to_string(i) + "]: " + profile.error());
        // A device named again (a scenario loaded into a running program) is replaced.
        if (profile->uid && system.deviceID(*profile->uid)) system.unplug(*profile->uid);
        system.plug(std::move(*profile));
    }
    if (o.contains("defaultInput")) system.setDefaultInput(o["defaultInput"].isNull() ? std::nullopt : std::optional(text(o["defaultInput"])));
    if (o.contains("defaultOutput")) system.setDefaultOutput(o["defaultOutput"].isNull() ? std::nullopt : std::optional(text(o["defaultOutput"])));
    if (o.contains("applications")) {
        std::vector<SimulatedAudioApplication> apps;
        for (const auto& a : o["applications"].toArray()) {
            const auto ao = a.toObject();
            auto signal = signalFrom(ao["signal"]);
            if (!signal) return std::unexpected("applications: " + signal.error());
            apps.push_back({{text(ao["bundleIdentifier"]), std::int32_t(ao["pid"].toInt()), text(ao["name"])},
                            std::move(*signal), ao["ownProcess"].toBool(false)});
        }
        system.setApplications(std::move(apps));
    }
    if (o.contains("displays")) {
        std::vector<std::uint32_t> displays;
        for (const auto& d : o["displays"].toArray()) displays.push_back(std::uint32_t(d.toInteger()));
        system.setDisplays(std::move(displays));
    }
    if (o.contains("microphoneAuthorization")) {
        auto status = authorizationFrom(o["microphoneAuthorization"]);
        if (!status) return std::unexpected(std::string("unknown microphoneAuthorization"));
        system.setMicrophoneAuthorization(*status);
    }
    if (o.contains("clockRate")) {
        const double rate = o["clockRate"].toDouble(1);
        if (rate <= 0) return std::unexpected(std::string("clockRate must be positive"));
        system.setClockRate(rate);
    }
    return {};
}

void registerWithScenarios(SimulatedAudioSystem& system) {
    SimulatedControlChannel::addStatePart("audio", [&system]() -> QJsonValue {
        return QJsonObject{{"renderedInputFrames", double(system.renderedInputFrames())},
                           {"renderedInputSeconds", system.renderedInputSeconds()}};
    });
    auto& scenario = SimulatedScenario::shared();
    scenario.registerSection("audio", [&system](const QJsonValue& section) { return loadSection(system, section); });
    scenario.registerEvent("audioDefaultInput", [&system](const QJsonObject& e) -> Result {
        if (e["uid"].isString() && !system.deviceID(text(e["uid"]))) return std::unexpected("no audio device " + text(e["uid"]));
        system.setDefaultInput(e["uid"].isString() ? std::optional(text(e["uid"])) : std::nullopt);
        return {};
    });
    scenario.registerEvent("audioPlug", [&system](const QJsonObject& e) -> Result {
        auto profile = deviceFrom(e["device"]);
        if (!profile) return std::unexpected(profile.error());
        system.plug(std::move(*profile));
        return {};
    });
    scenario.registerEvent("audioUnplug", [&system](const QJsonObject& e) -> Result {
        if (!system.deviceID(text(e["uid"]))) return std::unexpected("no audio device " + text(e["uid"]));
        system.unplug(text(e["uid"]));
        return {};
    });
    scenario.registerEvent("audioSampleRate", [&system](const QJsonObject& e) -> Result {
        if (!system.deviceID(text(e["uid"]))) return std::unexpected("no audio device " + text(e["uid"]));
        if (e["rate"].toDouble() <= 0) return std::unexpected(std::string("rate must be positive"));
        system.setNominalSampleRate(text(e["uid"]), e["rate"].toDouble());
        return {};
    });
    scenario.registerEvent("audioMute", [&system](const QJsonObject& e) -> Result {
        auto id = system.deviceID(text(e["uid"]));
        if (!id) return std::unexpected("no audio device " + text(e["uid"]));
        auto hw = system.hardware();
        const std::uint32_t muted = e["muted"].toBool(true) ? 1 : 0;
        for (std::uint32_t element : {0u, 1u, 2u}) {
            AudioObjectPropertyAddress a{kAudioDevicePropertyMute, kAudioObjectPropertyScopeInput, element};
            if (hw->hasProperty(*id, a)) hw->setPropertyData(*id, a, muted);
        }
        return {};
    });
}

} // namespace

// ---------------------------------------------------------------------------
// SimulatedAudioSystem

SimulatedAudioSystem::SimulatedAudioSystem() : impl_(std::make_unique<Impl>()) {
    impl_->hardware = std::make_shared<SimulatedHardware>(*impl_);
    impl_->units = std::make_shared<SimulatedUnits>(*impl_);
    impl_->capture = std::make_shared<SimulatedScreenCapture>(*impl_);
    impl_->microphone = std::make_shared<SimulatedMicrophoneAuthorization>(*impl_);
}

SimulatedAudioSystem& SimulatedAudioSystem::shared() {
    static SimulatedAudioSystem* system = [] {
        auto* s = new SimulatedAudioSystem();
        SimulatedDesktop::shared().registerFacility("AudioDevices", [s] { s->reset(); });
        registerWithScenarios(*s);
        return s;
    }();
    return *system;
}

void SimulatedAudioSystem::reset() {
    {
        std::lock_guard guard(impl_->lock);
        impl_->devices.clear();
        impl_->streams.clear();
        impl_->boxes.clear();
        impl_->defaultInput = kAudioObjectUnknown;
        impl_->defaultOutput = kAudioObjectUnknown;
        impl_->available = true;
        impl_->failures.clear();
        impl_->componentAvailable = true;
        impl_->renderFailure.reset();
        impl_->beforeCallback.reset();
        impl_->afterCallback.reset();
        impl_->displays = {1};
        impl_->applications = std::make_shared<const std::vector<SimulatedAudioApplication>>();
        impl_->contentBehaviour = {};
        impl_->addOutputFailures.clear();
        impl_->startError.reset();
        impl_->stopError.reset();
        impl_->streamRecords.clear();
        impl_->injected.clear();
        impl_->authorization = MicrophoneAuthorizationStatus::notDetermined;
        impl_->accessAnswer = true;
        // Listeners belong to their clients and stay.
    }
    setClockRate(1);
}

void SimulatedAudioSystem::setInputDevices(std::vector<AudioDevice> devices) {
    {
        std::lock_guard guard(impl_->lock);
        impl_->devices.clear();
        impl_->streams.clear();
        impl_->defaultInput = kAudioObjectUnknown;
        for (auto& d : devices) {
            SimulatedAudioDeviceProfile profile;
            profile.uid = d.uniqueIdentifier;
            profile.name = d.name;
            impl_->add(std::move(profile));
        }
    }
    impl_->post(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices});
}

std::vector<AudioDevice> SimulatedAudioSystem::inputDevices() const {
    std::lock_guard guard(impl_->lock);
    std::vector<AudioDevice> result;
    for (const auto& d : impl_->devices) {
        if (!d.inputStreams.empty()) result.push_back({d.profile.uid, d.profile.name});
    }
    return result;
}

void SimulatedAudioSystem::setAvailable(bool available) {
    std::lock_guard guard(impl_->lock);
    impl_->available = available;
}

std::shared_ptr<AudioDevices> SimulatedAudioSystem::create() {
    {
        std::lock_guard guard(impl_->lock);
        if (!impl_->available) return nullptr;
    }
    return std::make_shared<SimulatedAudioDevices>();
}

AudioObjectID SimulatedAudioSystem::plug(SimulatedAudioDeviceProfile profile) {
    AudioObjectID id;
    {
        std::lock_guard guard(impl_->lock);
        id = impl_->add(std::move(profile));
    }
    impl_->post(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices});
    return id;
}

void SimulatedAudioSystem::unplug(const std::string& uid) {
    bool defaultChanged = false;
    {
        std::lock_guard guard(impl_->lock);
        auto* d = impl_->deviceByUID(uid);
        if (!d) return;
        const auto id = d->id;
        std::erase_if(impl_->streams, [id](const auto& s) { return s.device == id; });
        std::erase_if(impl_->devices, [id](const auto& x) { return x.id == id; });
        // A device's listeners go with it.
        std::erase_if(impl_->listeners, [id](const Listener& l) { return l.object == id; });
        if (impl_->defaultInput == id) {
            impl_->defaultInput = kAudioObjectUnknown;
            for (const auto& x : impl_->devices) {
                if (!x.inputStreams.empty()) {
                    impl_->defaultInput = x.id;
                    break;
                }
            }
            defaultChanged = true;
        }
        if (impl_->defaultOutput == id) impl_->defaultOutput = kAudioObjectUnknown;
    }
    impl_->post(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices});
    if (defaultChanged) impl_->post(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice});
}

void SimulatedAudioSystem::setDefaultInput(const std::optional<std::string>& uid) {
    {
        std::lock_guard guard(impl_->lock);
        AudioObjectID id = kAudioObjectUnknown;
        if (uid) {
            auto* d = impl_->deviceByUID(*uid);
            if (!d) return;
            id = d->id;
        }
        if (impl_->defaultInput == id) return;
        impl_->defaultInput = id;
    }
    impl_->post(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice});
}

void SimulatedAudioSystem::setDefaultOutput(const std::optional<std::string>& uid) {
    {
        std::lock_guard guard(impl_->lock);
        AudioObjectID id = kAudioObjectUnknown;
        if (uid) {
            auto* d = impl_->deviceByUID(*uid);
            if (!d) return;
            id = d->id;
        }
        if (impl_->defaultOutput == id) return;
        impl_->defaultOutput = id;
    }
    impl_->post(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice});
}

void SimulatedAudioSystem::setNominalSampleRate(const std::string& uid, double rate) {
    AudioObjectID id;
    {
        std::lock_guard guard(impl_->lock);
        auto* d = impl_->deviceByUID(uid);
        if (!d || d->profile.sampleRate == rate) return;
        d->profile.sampleRate = rate;
        id = d->id;
    }
    impl_->post(id, {kAudioDevicePropertyNominalSampleRate});
}

void SimulatedAudioSystem::setSignal(const std::string& uid, SimulatedSignal signal) {
    std::lock_guard guard(impl_->lock);
    if (auto* d = impl_->deviceByUID(uid)) d->signal = std::make_shared<const SimulatedSignal>(std::move(signal));
}

void SimulatedAudioSystem::setEcho(const std::string& uid, double gain, double delaySeconds) {
    std::lock_guard guard(impl_->lock);
    if (auto* d = impl_->deviceByUID(uid)) {
        d->profile.echoGain = gain;
        d->profile.echoDelaySeconds = delaySeconds;
    }
}

std::optional<AudioObjectID> SimulatedAudioSystem::deviceID(const std::string& uid) const {
    std::lock_guard guard(impl_->lock);
    auto* d = impl_->deviceByUID(uid);
    if (!d) return std::nullopt;
    return d->id;
}

std::optional<float> SimulatedAudioSystem::inputVolume(const std::string& uid) const {
    std::lock_guard guard(impl_->lock);
    auto* d = impl_->deviceByUID(uid);
    if (!d) return std::nullopt;
    return d->profile.controls == SimulatedAudioDeviceProfile::Controls::main ? d->volume[0] : d->volume[1];
}

std::optional<bool> SimulatedAudioSystem::inputMuted(const std::string& uid) const {
    std::lock_guard guard(impl_->lock);
    auto* d = impl_->deviceByUID(uid);
    if (!d) return std::nullopt;
    return d->profile.controls == SimulatedAudioDeviceProfile::Controls::main ? d->muted[0] : d->muted[1];
}

void SimulatedAudioSystem::addBox(const std::string& uid, bool acquired) {
    std::lock_guard guard(impl_->lock);
    impl_->boxes.push_back({impl_->nextID++, uid, acquired});
}

std::optional<bool> SimulatedAudioSystem::boxAcquired(const std::string& uid) const {
    std::lock_guard guard(impl_->lock);
    for (const auto& b : impl_->boxes)
        if (b.uid == uid) return b.acquired;
    return std::nullopt;
}

void SimulatedAudioSystem::failCall(const std::string& call, OSStatus status, std::optional<std::uint32_t> selector) {
    std::lock_guard guard(impl_->lock);
    impl_->failures.push_back({call, status, selector});
}

void SimulatedAudioSystem::clearFailures() {
    std::lock_guard guard(impl_->lock);
    impl_->failures.clear();
}

void SimulatedAudioSystem::setComponentAvailable(bool available) {
    std::lock_guard guard(impl_->lock);
    impl_->componentAvailable = available;
}

void SimulatedAudioSystem::setRenderFailure(std::optional<std::pair<OSStatus, std::uint32_t>> failure) {
    std::lock_guard guard(impl_->lock);
    impl_->renderFailure = failure;
}

std::uint64_t SimulatedAudioSystem::renderedInputFrames() const { return impl_->renderedInputFrames.load(); }

double SimulatedAudioSystem::renderedInputSeconds() const { return double(impl_->renderedInputMicroseconds.load()) / 1e6; }

void SimulatedAudioSystem::setBeforeCallback(std::function<void()> hook) {
    std::lock_guard guard(impl_->lock);
    impl_->beforeCallback = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

void SimulatedAudioSystem::setAfterCallback(std::function<void(std::chrono::nanoseconds)> hook) {
    std::lock_guard guard(impl_->lock);
    impl_->afterCallback = hook ? std::make_shared<const std::function<void(std::chrono::nanoseconds)>>(std::move(hook)) : nullptr;
}

std::vector<std::pair<AudioObjectID, std::uint32_t>> SimulatedAudioSystem::listeners() const {
    std::lock_guard guard(impl_->lock);
    std::vector<std::pair<AudioObjectID, std::uint32_t>> result;
    for (const auto& l : impl_->listeners) result.emplace_back(l.object, l.address.selector);
    return result;
}

void SimulatedAudioSystem::waitForNotifications() {
    std::unique_lock guard(impl_->notifyLock);
    const auto target = impl_->posted;
    impl_->notifyChanged.wait(guard, [&] { return impl_->delivered >= target; });
}

int SimulatedAudioSystem::runningUnits() const { return impl_->runningUnits.load(); }

void SimulatedAudioSystem::setClockRate(double rate) {
    std::lock_guard guard(impl_->clockLock);
    const auto now = SteadyClock::now();
    impl_->baseSeconds += std::chrono::duration<double>(now - impl_->base).count() * impl_->rate;
    impl_->base = now;
    impl_->rate = rate > 0 ? rate : 1;
}

double SimulatedAudioSystem::clockRate() const {
    std::lock_guard guard(impl_->clockLock);
    return impl_->rate;
}

double SimulatedAudioSystem::now() const { return impl_->now(); }

float SimulatedAudioSystem::speakersAt(double seconds) const {
    std::shared_ptr<const std::vector<SimulatedAudioApplication>> apps;
    {
        std::lock_guard guard(impl_->lock);
        apps = impl_->applications;
    }
    return impl_->speakersAt(*apps, seconds);
}

void SimulatedAudioSystem::setDisplays(std::vector<std::uint32_t> displayIDs) {
    std::lock_guard guard(impl_->lock);
    impl_->displays = std::move(displayIDs);
}

void SimulatedAudioSystem::setApplications(std::vector<SimulatedAudioApplication> applications) {
    std::lock_guard guard(impl_->lock);
    impl_->applications = std::make_shared<const std::vector<SimulatedAudioApplication>>(std::move(applications));
}

void SimulatedAudioSystem::setShareableContentBehaviour(SimulatedShareableContentBehaviour behaviour) {
    std::lock_guard guard(impl_->lock);
    impl_->contentBehaviour = std::move(behaviour);
}

void SimulatedAudioSystem::failAddStreamOutput(StreamOutputType type, std::optional<FrameworkError> error) {
    std::lock_guard guard(impl_->lock);
    impl_->addOutputFailures[type] = std::move(error);
}

void SimulatedAudioSystem::setStartCaptureError(std::optional<FrameworkError> error) {
    std::lock_guard guard(impl_->lock);
    impl_->startError = std::move(error);
}

void SimulatedAudioSystem::setStopCaptureError(std::optional<FrameworkError> error) {
    std::lock_guard guard(impl_->lock);
    impl_->stopError = std::move(error);
}

void SimulatedAudioSystem::injectSampleBuffer(SampleBuffer buffer, StreamOutputType type) {
    std::lock_guard guard(impl_->lock);
    impl_->injected.emplace_back(std::move(buffer), type);
}

std::vector<SimulatedAudioSystem::StreamRecord> SimulatedAudioSystem::streamsMade() const {
    std::lock_guard guard(impl_->lock);
    return impl_->streamRecords;
}

int SimulatedAudioSystem::runningStreams() const { return impl_->runningStreams.load(); }

void SimulatedAudioSystem::setMicrophoneAuthorization(MicrophoneAuthorizationStatus status) {
    adoptMicrophoneAuthorization(status);
    tellPermissionStore(status);
}

void SimulatedAudioSystem::adoptMicrophoneAuthorization(MicrophoneAuthorizationStatus status) {
    std::lock_guard guard(impl_->lock);
    impl_->authorization = status;
}

void SimulatedAudioSystem::setAccessAnswer(bool granted) {
    std::lock_guard guard(impl_->lock);
    impl_->accessAnswer = granted;
}

std::shared_ptr<AudioHardware> SimulatedAudioSystem::hardware() { return impl_->hardware; }
std::shared_ptr<AudioUnits> SimulatedAudioSystem::units() { return impl_->units; }
std::shared_ptr<ScreenCapture> SimulatedAudioSystem::screenCapture() { return impl_->capture; }
std::shared_ptr<MicrophoneAuthorization> SimulatedAudioSystem::microphoneAuthorization() { return impl_->microphone; }

} // namespace velmora::platform::sim
