// The length of a raw AAC stream counted from its ADTS frame headers, on
// streams written here frame by frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "Platform/AdtsDuration.h"
#include "support/TempDir.h"

using velmora::platform::adtsDuration;

namespace {

constexpr int rate44k = 4; // sampling-frequency index of 44.1 kHz
constexpr int rate48k = 3; // and of 48 kHz

struct FrameSpec {
    int rateIndex = rate48k;
    int blocks = 1;           // raw data blocks, 1..4
    std::size_t length = 300; // the whole frame, header included
    bool crc = false;
    int channels = 2;
};

// One ADTS frame: its header, then `length` bytes in all (the payload is filler).
std::string frame(const FrameSpec& f) {
    std::string bytes(f.length, '\x5A');
    const auto len = static_cast<unsigned>(f.length);
    bytes[0] = char(0xFF);
    bytes[1] = char(0xF0 | (f.crc ? 0x00 : 0x01)); // MPEG-4, layer 0, protection absent unless a CRC follows
    bytes[2] = char((1 << 6) | (f.rateIndex << 2) | ((f.channels >> 2) & 0x01)); // AAC LC
    bytes[3] = char(((f.channels & 0x03) << 6) | ((len >> 11) & 0x03));
    bytes[4] = char((len >> 3) & 0xFF);
    bytes[5] = char(((len & 0x07) << 5) | 0x1F);
    bytes[6] = char(0xFC | ((f.blocks - 1) & 0x03));
    return bytes;
}

std::string frames(int count, const FrameSpec& f) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += frame(f);
    return bytes;
}

std::optional<double> durationOf(const std::string& bytes, std::uint64_t limit = velmora::platform::adtsFrameLimit) {
    std::istringstream in(bytes);
    return adtsDuration(in, limit);
}

TEST(AdtsDuration, CountsTheSamplesOfTheWholeFramesUpToTheFirstBadHeader) {
    const std::string mp3Frame = "\xFF\xFB\x90\x64" + std::string(413, '\0'); // MPEG-1 layer III shares the sync word
    const std::string wav = "RIFF\x24\x00\x00\x00WAVEfmt " + std::string(200, '\0');
    FrameSpec zeroLength;
    zeroLength.length = 7;
    std::string lengthZero = frame({});
    lengthZero[3] = char(lengthZero[3] & 0xFC);
    lengthZero[4] = 0;
    lengthZero[5] = char(lengthZero[5] & 0x1F);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds; // frames * 1024 / rate
    };
    const Case cases[] = {
        // Longer than one 64 KiB read; in the second, the 20th header starts 5 bytes before the end of the first read.
        {"44.1 kHz, one block a frame", frames(400, {rate44k, 1, 371}), 400 * 1024 / 44100.0},
        {"48 kHz, four blocks a frame", frames(50, {rate48k, 4, 3449}), 200 * 1024 / 48000.0},
        {"blocks vary by frame", frames(3, {rate48k, 1}) + frames(2, {rate48k, 3}), 9 * 1024 / 48000.0},
        {"a CRC after each header", frames(10, {rate48k, 2, 200, true}), 20 * 1024 / 48000.0},
        {"a single frame", frame({}), 1024 / 48000.0},
        {"the last frame cut short", frames(3, {}) + frame({}).substr(0, 150), 3 * 1024 / 48000.0},
        {"the last header cut short", frames(3, {}) + frame({}).substr(0, 4), 3 * 1024 / 48000.0},
        {"garbage after some frames", frames(4, {}) + std::string(5000, '\x13') + frames(4, {}), 4 * 1024 / 48000.0},
        {"a frame of another rate", frames(4, {rate48k}) + frames(4, {rate44k}), 4 * 1024 / 48000.0},
        {"a frame of other channels", frames(2, {}) + frames(2, {.channels = 1}), 2 * 1024 / 48000.0},
        {"a frame no longer than its header", frames(2, {}) + lengthZero + frames(2, {}), 2 * 1024 / 48000.0},
        {"a header only frame", frames(2, {}) + frame(zeroLength) + frames(2, {}), 2 * 1024 / 48000.0},
        {"an MPEG audio file", mp3Frame + mp3Frame, std::nullopt},
        {"a WAV file", wav, std::nullopt},
        {"frames after other bytes", "ID3" + frames(4, {}), std::nullopt},
        {"the first frame cut short", frame({}).substr(0, 100), std::nullopt},
        {"a few bytes", std::string("\xFF\xF1\x4C", 3), std::nullopt},
        {"an empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seconds = durationOf(c.bytes);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
        }
    }
}

TEST(AdtsDuration, AStreamOfMoreFramesThanTheLimitHasNoLength) {
    const auto bytes = frames(10, {});
    EXPECT_EQ(durationOf(bytes, 10), 10 * 1024 / 48000.0);
    EXPECT_EQ(durationOf(bytes, 9), std::nullopt);
}

TEST(AdtsDuration, ReadsAFile) {
    velmora::test::TempDir dir;
    const auto file = dir.write("meeting.aac", frames(100, {rate44k, 1, 500}));
    EXPECT_DOUBLE_EQ(adtsDuration(file).value_or(-1), 100 * 1024 / 44100.0);
    EXPECT_EQ(adtsDuration(dir / "missing.aac"), std::nullopt);
}

} // namespace
