#pragma once
// Audio files read and written in blocks of float samples, one array per
// channel: WAV and AIFF through libsndfile, AAC (ADTS) through FFmpeg.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

#include "ZevizizIvovivaz/Basics.h"

namespace velmora::platform {
struct Sndfile;
}

namespace velmora::audio {

// How samples are handed to and from a file: 32-bit float, one array per channel.
struct ProcessingFormat {
    double sampleRate = 0;
    int channels = 0;
};

class AudioFileReader {
public:
    static std::expected<std::unique_ptr<AudioFileReader>, Error> open(const std::filesystem::path& path);
    ~AudioFileReader();

    const ProcessingFormat& processingFormat() const { return format_; }
    // Length in frames.
    std::int64_t length() const { return length_; }
    // Reads up to `frames` frames into `channels` (resized to the file's
    // channel count, each array to at least `frames`); returns the frames read, 0 at the end.
    std::expected<std::uint32_t, Error> read(std::vector<std::vector<float>>& channels, std::uint32_t frames);

private:
    AudioFileReader() = default;
    struct SndFile;
    std::unique_ptr<SndFile> file_;
    ProcessingFormat format_;
    std::int64_t length_ = 0;
    std::vector<float> interleaved_;
};

// The playing time of an audio file in seconds, read by FFmpeg from the
// container (or, when it names none, from the stream), whatever the format.
std::expected<double, Error> audioFileDuration(const std::filesystem::path& path);

class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;

    // A new file with the settings. `atomic`: written beside the path under a
    // temporary name and renamed onto it by `finish()`, so the path never holds
    // a partial file (and an input may be rewritten in place).
    static std::expected<std::unique_ptr<AudioFileWriter>, Error> create(const std::filesystem::path& path,
                                                                        const AudioFileSettings& settings,
                                                                        bool atomic = true);

    const ProcessingFormat& processingFormat() const { return format_; }
    // `channels` holds the processing format's channel count of arrays of `frames` samples.
    virtual std::expected<void, Error> write(const float* const* channels, std::uint32_t frames) = 0;
    // Completes the file. Without it an atomic file is dropped.
    virtual std::expected<void, Error> finish() = 0;
    // Puts what was written so far in the file, readable as it is if the
    // process dies before finish(): the header's lengths brought up to date,
    // buffered bytes written out.
    virtual std::expected<void, Error> flush() = 0;

protected:
    ProcessingFormat format_;
};

// How much sound a writer that records live may hold back from its file: a
// process that dies loses no more than this.
inline constexpr double kCheckpointSeconds = 1.0;

// The error of a library call, as a framework error of `domain`.
Error libraryError(const char* domain, std::int64_t code, std::string description);
// Whether a write failed for want of room: the disk or the user's quota is
// full, or the file may grow no larger.
bool isOutOfSpace(const Error& error);
// A failed system call's `errno` as an error of the POSIX domain.
Error posixError(int code);

// Loads the libraries that encode AAC, read a recording's length and write
// WAV and AIFF, if not yet loaded (they are loaded on first use, and only
// once); false, logged, when one cannot be.
bool loadCodecs();

// libsndfile's functions, loaded on first use; null when they cannot be,
// logged once under "sndfileUnavailable".
const platform::Sndfile* soundFiles();

} // namespace velmora::audio
