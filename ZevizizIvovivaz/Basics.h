#pragma once
// What the recorder module shares: its error, the logging protocol with the
// module-wide logger, and the three audio-file settings.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/AudioDevices.h"

namespace velmora::audio {

// A failure of the recorder module: its own runtime error with a message, or
// a platform framework's error passed on.
class Error {
public:
    static Error runtimeError(std::string message) { return Error(std::move(message), std::nullopt); }
    static Error framework(platform::FrameworkError error) { return Error({}, std::move(error)); }

    bool isRuntimeError() const { return !framework_; }
    const std::string& message() const { return message_; }
    const std::optional<platform::FrameworkError>& frameworkError() const { return framework_; }
    // runtimeError("<message>"), or the framework error's printed form.
    std::string printed() const;
    bool operator==(const Error&) const = default;

private:
    Error(std::string message, std::optional<platform::FrameworkError> framework)
        : message_(std::move(message)), framework_(std::move(framework)) {}
    std::string message_;
    std::optional<platform::FrameworkError> framework_;
};

class LoggerProtocol {
public:
    virtual ~LoggerProtocol() = default;
    virtual void info(const std::string& message) = 0;
    virtual void error(const std::string& message) = 0;
    virtual void debug(const std::string& message) = 0;
    virtual void warn(const std::string& message) = 0;
};

// The module-wide logger: empty until the first recorder sets it, then never cleared.
std::shared_ptr<LoggerProtocol> moduleLogger();
// Sets it when empty; true when this call set it.
bool setModuleLoggerIfEmpty(std::shared_ptr<LoggerProtocol> logger);

struct AudioFileSettings {
    enum class Format { linearPCM, mpeg4AAC };
    enum class FileType { aiff, wave, aacADTS };
    Format format;
    int bitDepth;
    std::optional<bool> bigEndian;
    bool isFloat;
    bool nonInterleaved;
    double sampleRate;
    int channels;
    FileType fileType;
};

// Application-audio segments: 32-bit integer PCM, 48 kHz, two channels, AIFF.
extern const AudioFileSettings aiffSettings;
// Pipeline files: 16-bit PCM, 48 kHz, one channel, WAVE.
extern const AudioFileSettings wavSettings;
// The recording: AAC, 48 kHz, two channels, ADTS stream.
extern const AudioFileSettings aacSettings;

inline constexpr std::string_view kSegmentExtension = "aiff";
inline constexpr std::string_view kPipelineExtension = "wav";
inline constexpr std::string_view kRecordingExtension = "aac";

// A file's URL as text: "file:///path/to/name.ext".
std::string urlDescription(const std::filesystem::path& path);
// An optional text as a debug description: Optional("text"), or nil.
std::string optionalDescription(const std::optional<std::string>& value);
// A double as the module's log lines print one: 48000.0, 0.25.
std::string doubleDescription(double value);
// The file's size in bytes; 0 when it cannot be read.
std::uint64_t fileSize(const std::filesystem::path& path);

} // namespace velmora::audio
