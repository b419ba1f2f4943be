#pragma once
// Helpers of the audio tests: a logger that keeps its lines, generated
// signals, reading and writing sound files, and signal measures.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ZevizizIvovivaz/AudioFile.h"
#include "ZevizizIvovivaz/Basics.h"

namespace velmora::test::audio {

struct Line {
    std::string level;
    std::string message;
    bool operator==(const Line&) const = default;
};

class RecordingLogger final : public velmora::audio::LoggerProtocol {
public:
    void info(const std::string& m) override { add("info", m); }
    void error(const std::string& m) override { add("error", m); }
    void debug(const std::string& m) override { add("debug", m); }
    void warn(const std::string& m) override { add("warn", m); }

    std::vector<Line> lines() const;
    std::vector<std::string> messages(const std::string& level) const;
    bool has(const std::string& level, const std::string& message) const;
    bool hasContaining(const std::string& level, const std::string& part) const;
    // Position of the first line with this message, -1 when none.
    int indexOf(const std::string& message) const;
    void clear();

private:
    void add(std::string level, const std::string& m);
    mutable std::mutex lock_;
    std::vector<Line> lines_;
};

// Signals, as float samples.
std::vector<float> tone(double frequency, double amplitude, double rate, double seconds, double phase = 0);
std::vector<float> noise(double amplitude, std::size_t count, std::uint64_t seed = 7);
// Speech from espeak-ng at 48 kHz; absent where espeak-ng is not installed.
std::optional<std::vector<float>> speech(const std::string& text);
std::vector<float> add(const std::vector<float>& a, const std::vector<float>& b);
std::vector<float> scaled(const std::vector<float>& a, double gain);
// `a` delayed by `frames` (zeros in front), keeping its length.
std::vector<float> delayed(const std::vector<float>& a, std::size_t frames);
double rms(const std::vector<float>& a, std::size_t from = 0, std::size_t to = SIZE_MAX);
// Strongest frequency component near `frequency`, as the RMS of the projection.
double toneLevel(const std::vector<float>& a, double frequency, double rate, std::size_t from = 0, std::size_t to = SIZE_MAX);

// Sound files through libsndfile: `channels` holds one array per channel.
struct SoundFile {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    int format = 0; // libsndfile's format code
    std::vector<std::vector<float>> samples;
};
std::optional<SoundFile> readSound(const std::filesystem::path& path);
// `format`: libsndfile's major|sub format (e.g. WAV|PCM_16).
bool writeSound(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int rate, int format);
bool writeWav16(const std::filesystem::path& path, const std::vector<float>& mono, int rate = 48000);
bool writeAiff(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int bits, int rate = 48000);
int wavPcm16();
int aiffPcm(int bits);

// A 440 Hz tone after `silence` seconds of nothing, `seconds` long in all,
// written by the recorder's own file writer in `settings`' format.
void writeTone(const std::filesystem::path& file, double seconds, double silence = 0,
               const velmora::audio::AudioFileSettings& settings = velmora::audio::aacSettings);

// An AAC (ADTS) file decoded with FFmpeg.
struct DecodedAac {
    int sampleRate = 0;
    int channels = 0;
    std::string codec;
    std::string container;
    std::vector<std::vector<float>> samples;
};
std::optional<DecodedAac> decodeAac(const std::filesystem::path& path);

// Echo return loss enhancement in dB: the echo's power before, over what is
// left of it after, measured from `from` on (after convergence).
double erleDb(const std::vector<float>& echoOnly, const std::vector<float>& residual, std::size_t from);

} // namespace velmora::test::audio
