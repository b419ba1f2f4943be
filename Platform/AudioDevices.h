#pragma once
// The machine's audio: the device list (`AudioDevices`), the hardware object
// model with its properties and listeners (`AudioHardware`), the input audio
// unit that delivers a device's samples (`AudioUnits`), the capture of other
// applications' audio (`ScreenCapture`) and the microphone authorisation
// (`MicrophoneAuthorization`).
//
// The shapes follow what the audio engine expects of the platform: objects
// addressed by 32-bit identifiers, properties addressed by selector, scope and
// element, calls that answer with a 32-bit status, listeners called on the
// audio system's own notification thread, input callbacks on a real-time thread.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora::platform {

// ---------------------------------------------------------------------------
// Device list

struct AudioDevice {
    std::optional<std::string> uniqueIdentifier; // some devices have none
    std::string name;
    bool operator==(const AudioDevice&) const = default;
};

class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    // Every device that can record, in the audio system's order.
    virtual std::vector<AudioDevice> allInputDevices() const = 0;

    // A new view of the devices; null when the audio system cannot be reached.
    static std::shared_ptr<AudioDevices> create();
    // Replaces how `create` makes one (the simulated desktop's by default).
    static void installFactory(std::function<std::shared_ptr<AudioDevices>()> factory);
};

// ---------------------------------------------------------------------------
// Shared vocabulary

using OSStatus = std::int32_t;
using AudioObjectID = std::uint32_t;

constexpr std::uint32_t fourCharCode(const char (&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus kAudio_ParamError = -50;
inline constexpr OSStatus kAudioHardwareUnspecifiedError = fourCharCode("what");
inline constexpr OSStatus kAudioHardwareUnknownPropertyError = fourCharCode("who?");
inline constexpr OSStatus kAudioHardwareBadPropertySizeError = fourCharCode("!siz");
inline constexpr OSStatus kAudioHardwareIllegalOperationError = fourCharCode("nope");
inline constexpr OSStatus kAudioHardwareBadObjectError = fourCharCode("!obj");
inline constexpr OSStatus kAudioHardwareUnsupportedOperationError = fourCharCode("unop");
inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;

inline constexpr AudioObjectID kAudioObjectUnknown = 0;
inline constexpr AudioObjectID kAudioObjectSystemObject = 1;

inline constexpr std::uint32_t kAudioObjectPropertyScopeGlobal = fourCharCode("glob");
inline constexpr std::uint32_t kAudioObjectPropertyScopeInput = fourCharCode("inpt");
inline constexpr std::uint32_t kAudioObjectPropertyScopeOutput = fourCharCode("outp");
inline constexpr std::uint32_t kAudioObjectPropertyScopeWildcard = fourCharCode("****");
inline constexpr std::uint32_t kAudioObjectPropertyElementMain = 0;
inline constexpr std::uint32_t kAudioObjectPropertyElementWildcard = 0xFFFFFFFF;

// System object
inline constexpr std::uint32_t kAudioHardwarePropertyDevices = fourCharCode("dev#");
inline constexpr std::uint32_t kAudioHardwarePropertyDefaultInputDevice = fourCharCode("dIn ");
inline constexpr std::uint32_t kAudioHardwarePropertyDefaultOutputDevice = fourCharCode("dOut");
inline constexpr std::uint32_t kAudioHardwarePropertyTranslateUIDToDevice = fourCharCode("uidd");
inline constexpr std::uint32_t kAudioHardwarePropertyTranslateUIDToBox = fourCharCode("uidb");
// Devices
inline constexpr std::uint32_t kAudioObjectPropertyName = fourCharCode("lnam");
inline constexpr std::uint32_t kAudioObjectPropertySerialNumber = fourCharCode("snum");
inline constexpr std::uint32_t kAudioDevicePropertyDeviceUID = fourCharCode("uid ");
inline constexpr std::uint32_t kAudioDevicePropertyModelUID = fourCharCode("muid");
inline constexpr std::uint32_t kAudioDevicePropertyTransportType = fourCharCode("tran");
inline constexpr std::uint32_t kAudioDevicePropertyStreams = fourCharCode("stm#");
inline constexpr std::uint32_t kAudioDevicePropertyNominalSampleRate = fourCharCode("nsrt");
inline constexpr std::uint32_t kAudioDevicePropertyBufferFrameSize = fourCharCode("fsiz");
inline constexpr std::uint32_t kAudioDevicePropertyVolumeScalar = fourCharCode("volm");
inline constexpr std::uint32_t kAudioDevicePropertyMute = fourCharCode("mute");
// Streams
inline constexpr std::uint32_t kAudioStreamPropertyDirection = fourCharCode("sdir");
inline constexpr std::uint32_t kAudioStreamPropertyVirtualFormat = fourCharCode("sfmt");
// Boxes
inline constexpr std::uint32_t kAudioBoxPropertyAcquired = fourCharCode("bxon");

inline constexpr std::uint32_t kAudioFormatLinearPCM = fourCharCode("lpcm");
inline constexpr std::uint32_t kAudioFormatFlagIsFloat = 0x1;
inline constexpr std::uint32_t kAudioFormatFlagIsBigEndian = 0x2;
inline constexpr std::uint32_t kAudioFormatFlagIsSignedInteger = 0x4;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 0x8;
inline constexpr std::uint32_t kAudioFormatFlagIsNonInterleaved = 0x20;

struct AudioObjectPropertyAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = kAudioObjectPropertyScopeGlobal;
    std::uint32_t element = kAudioObjectPropertyElementMain;
    bool operator==(const AudioObjectPropertyAddress&) const = default;
};

// 40 bytes, as the audio system describes a stream's samples.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    std::uint32_t mFormatID = 0;
    std::uint32_t mFormatFlags = 0;
    std::uint32_t mBytesPerPacket = 0;
    std::uint32_t mFramesPerPacket = 0;
    std::uint32_t mBytesPerFrame = 0;
    std::uint32_t mChannelsPerFrame = 0;
    std::uint32_t mBitsPerChannel = 0;
    std::uint32_t mReserved = 0;
    bool operator==(const AudioStreamBasicDescription&) const = default;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

// One property's value: a 32-bit number, a float or double scalar, a text, a
// list of object identifiers, or a stream description.
using AudioPropertyValue =
    std::variant<std::uint32_t, float, double, std::string, std::vector<AudioObjectID>, AudioStreamBasicDescription>;

// ---------------------------------------------------------------------------
// Hardware objects and their properties

class AudioHardware {
public:
    using ListenerProc = OSStatus (*)(AudioObjectID object, std::uint32_t addressCount,
                                      const AudioObjectPropertyAddress* addresses, void* clientData);

    virtual ~AudioHardware() = default;

    virtual bool hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) = 0;
    // Bytes the value takes (4 per identifier for lists, 8 for a text reference).
    virtual std::expected<std::uint32_t, OSStatus> propertyDataSize(AudioObjectID object,
                                                                    const AudioObjectPropertyAddress& address) = 0;
    // `qualifier` is the text the translation selectors ('uidd', 'uidb') look up.
    virtual std::expected<AudioPropertyValue, OSStatus> propertyData(
        AudioObjectID object, const AudioObjectPropertyAddress& address,
        const std::optional<std::string>& qualifier = std::nullopt) = 0;
    virtual OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                     const AudioPropertyValue& value) = 0;

    // Listeners are keyed by (object, address, proc, clientData); they are
    // called on the audio system's notification thread, never on the caller's.
    virtual OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                         ListenerProc proc, void* clientData) = 0;
    virtual OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            ListenerProc proc, void* clientData) = 0;

    static std::shared_ptr<AudioHardware> shared();
    static void install(std::shared_ptr<AudioHardware> hardware);
};

// ---------------------------------------------------------------------------
// The input audio unit

inline constexpr std::uint32_t kAudioUnitType_Output = fourCharCode("auou");
inline constexpr std::uint32_t kAudioUnitSubType_HALOutput = fourCharCode("ahal");
inline constexpr std::uint32_t kAudioUnitManufacturer_Apple = fourCharCode("appl");

inline constexpr std::uint32_t kAudioUnitScope_Global = 0;
inline constexpr std::uint32_t kAudioUnitScope_Input = 1;
inline constexpr std::uint32_t kAudioUnitScope_Output = 2;

inline constexpr std::uint32_t kAudioUnitProperty_StreamFormat = 8;
inline constexpr std::uint32_t kAudioOutputUnitProperty_CurrentDevice = 2000;
inline constexpr std::uint32_t kAudioOutputUnitProperty_EnableIO = 2003;
inline constexpr std::uint32_t kAudioOutputUnitProperty_SetInputCallback = 2005;
inline constexpr std::uint32_t kAudioOutputUnitProperty_StartTimestampsAtZero = 2007;

inline constexpr std::uint32_t kAudioUnitRenderAction_PreRender = 0x4;
inline constexpr std::uint32_t kAudioUnitRenderAction_PostRender = 0x8;
inline constexpr std::uint32_t kAudioUnitRenderAction_OutputIsSilence = 0x10;
inline constexpr std::uint32_t kAudioOfflineUnitRenderAction_Preflight = 0x20;
inline constexpr std::uint32_t kAudioOfflineUnitRenderAction_Render = 0x40;
inline constexpr std::uint32_t kAudioOfflineUnitRenderAction_Complete = 0x80;
inline constexpr std::uint32_t kAudioUnitRenderAction_PostRenderError = 0x100;
inline constexpr std::uint32_t kAudioUnitRenderAction_DoNotCheckRenderArgs = 0x200;

struct AudioComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t componentFlagsMask = 0;
};

struct AudioTimeStamp {
    double sampleTime = 0;
    std::uint64_t hostTime = 0;
};

struct AudioBuffer {
    std::uint32_t numberChannels = 1;
    std::uint32_t dataByteSize = 0;
    float* data = nullptr;
};
struct AudioBufferList {
    std::vector<AudioBuffer> buffers;
};

using AURenderCallback = OSStatus (*)(void* refCon, std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                                      std::uint32_t busNumber, std::uint32_t frameCount, AudioBufferList* data);
struct AURenderCallbackStruct {
    AURenderCallback inputProc = nullptr;
    void* inputProcRefCon = nullptr;
};

using AudioUnitPropertyValue = std::variant<std::uint32_t, AudioStreamBasicDescription, AURenderCallbackStruct>;

// One instance of the hardware input/output unit. The input callback runs on
// the unit's real-time thread; `stop()` returns once no callback is running.
class AudioInputUnit {
public:
    virtual ~AudioInputUnit() = default;
    virtual OSStatus setProperty(std::uint32_t property, std::uint32_t scope, std::uint32_t element,
                                 const AudioUnitPropertyValue& value) = 0;
    virtual std::expected<AudioUnitPropertyValue, OSStatus> property(std::uint32_t property, std::uint32_t scope,
                                                                     std::uint32_t element) = 0;
    virtual OSStatus initialize() = 0;
    virtual OSStatus uninitialize() = 0;
    virtual OSStatus start() = 0;
    virtual OSStatus stop() = 0;
    // Fills one buffer per channel with `frameCount` float samples.
    virtual OSStatus render(std::uint32_t* actionFlags, const AudioTimeStamp& timeStamp, std::uint32_t busNumber,
                            std::uint32_t frameCount, AudioBufferList& data) = 0;
};

class AudioUnits {
public:
    virtual ~AudioUnits() = default;
    // Whether a component matches; false when the audio system has none.
    virtual bool findComponent(const AudioComponentDescription& description) = 0;
    virtual std::expected<std::unique_ptr<AudioInputUnit>, OSStatus> newInstance(
        const AudioComponentDescription& description) = 0;

    static std::shared_ptr<AudioUnits> shared();
    static void install(std::shared_ptr<AudioUnits> units);
};

// ---------------------------------------------------------------------------
// Capture of other applications' audio

// An error of a platform framework: its domain, code and description.
struct FrameworkError {
    std::string domain;
    std::int64_t code = 0;
    std::string description;
    // "Error Domain=<domain> Code=<code> \"<description>\"".
    std::string printed() const;
};

inline constexpr std::int64_t kScreenCaptureErrorAttemptToStopStreamState = -3808;
inline constexpr const char* kScreenCaptureErrorDomain = "com.apple.ScreenCaptureKit.SCStreamErrorDomain";

struct ShareableDisplay {
    std::uint32_t displayID = 0;
};
struct ShareableApplication {
    std::string bundleIdentifier;
    std::int32_t processID = 0;
    std::string applicationName;
};
struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableApplication> applications;
};

// The first display, either with no window excluded or including exactly one application.
struct ContentFilter {
    std::uint32_t displayID = 0;
    std::optional<ShareableApplication> includedApplication;
};

struct StreamConfiguration {
    bool capturesAudio = false;
    bool excludesCurrentProcessAudio = false;
    std::uint32_t sampleRate = 48000;
    std::uint32_t channelCount = 2;
};

enum class StreamOutputType { screen, audio };

// The format part of a sample buffer: may lack its stream description.
struct FormatDescription {
    std::optional<AudioStreamBasicDescription> streamDescription;
};

// One buffer of a capture stream: float samples, one array per channel.
struct SampleBuffer {
    bool isValid = true;
    std::optional<FormatDescription> formatDescription;
    std::uint32_t frameCount = 0;
    std::vector<std::vector<float>> channels;
    // Set on a buffer whose sample data cannot be reached.
    std::optional<FrameworkError> bufferListError;
};

class StreamOutput {
public:
    virtual ~StreamOutput() = default;
    virtual void didOutputSampleBuffer(const SampleBuffer& buffer, StreamOutputType type) = 0;
};

// Runs a block on the caller's queue.
using BlockExecutor = std::function<void(std::function<void()>)>;

class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual std::optional<FrameworkError> addStreamOutput(std::shared_ptr<StreamOutput> output, StreamOutputType type,
                                                          BlockExecutor queue) = 0;
    // Completions run on a thread of the framework.
    virtual void startCapture(std::function<void(std::optional<FrameworkError>)> completion) = 0;
    virtual void stopCapture(std::function<void(std::optional<FrameworkError>)> completion) = 0;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // The completion runs on a thread of the framework, with content or an error (or neither).
    virtual void shareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                                  std::function<void(std::optional<ShareableContent>, std::optional<FrameworkError>)>
                                      completion) = 0;
    virtual std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                                      const StreamConfiguration& configuration) = 0;

    static std::shared_ptr<ScreenCapture> shared();
    static void install(std::shared_ptr<ScreenCapture> capture);
};

// ---------------------------------------------------------------------------
// Microphone authorisation

enum class MicrophoneAuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

class MicrophoneAuthorization {
public:
    virtual ~MicrophoneAuthorization() = default;
    virtual MicrophoneAuthorizationStatus status() = 0;
    // Asks the user; the answer arrives on a thread other than the caller's.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;

    static std::shared_ptr<MicrophoneAuthorization> shared();
    static void install(std::shared_ptr<MicrophoneAuthorization> authorization);
};

} // namespace velmora::platform
