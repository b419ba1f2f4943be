// An audio file's length as FFmpeg reads it, whatever the container.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "ZevizizIvovivaz/AudioFile.h"
#include "support/TempDir.h"

namespace velmora::audio {
namespace {

void writeSilence(const std::filesystem::path& file, const AudioFileSettings& settings, double seconds) {
    auto writer = AudioFileWriter::create(file, settings, false);
    ASSERT_TRUE(writer);
    const auto frames = std::uint32_t(seconds * settings.sampleRate);
    std::vector<std::vector<float>> channels(std::size_t(settings.channels), std::vector<float>(frames, 0.0f));
    std::vector<const float*> planes;
    for (const auto& c : channels) planes.push_back(c.data());
    ASSERT_TRUE((*writer)->write(planes.data(), frames));
    ASSERT_TRUE((*writer)->finish());
}

TEST(AudioFileDurationTest, TheLengthOfEachKindOfFile) {
    test::TempDir dir;
    struct Case {
        const char* name;
        const AudioFileSettings& settings;
        double seconds;
        double tolerance;
    };
    const Case cases[] = {
        {"talk.wav", wavSettings, 2.5, 0.001},
        {"talk.aiff", aiffSettings, 1.25, 0.001},
        {"talk.aac", aacSettings, 3.0, 0.1}, // counted from its frames
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSilence(dir.path() / c.name, c.settings, c.seconds);
        const auto length = audioFileDuration(dir.path() / c.name);
        ASSERT_TRUE(length) << length.error().printed();
        EXPECT_NEAR(*length, c.seconds, c.tolerance);
    }
    // A raw AAC recording that starts quiet: its first frames' bit rate would
    // make it far longer than it is.
    {
        const auto file = dir.path() / "quiet-start.aac";
        auto writer = AudioFileWriter::create(file, aacSettings, false);
        ASSERT_TRUE(writer);
        const auto frames = std::uint32_t(12 * aacSettings.sampleRate);
        const auto quiet = std::uint32_t(6 * aacSettings.sampleRate);
        std::vector<std::vector<float>> channels(std::size_t(aacSettings.channels), std::vector<float>(frames));
        for (auto& c : channels) {
            for (std::uint32_t i = quiet; i < frames; ++i) c[i] = 0.2f * std::sin(2 * M_PI * 440 * i / aacSettings.sampleRate);
        }
        std::vector<const float*> planes;
        for (const auto& c : channels) planes.push_back(c.data());
        ASSERT_TRUE((*writer)->write(planes.data(), frames));
        ASSERT_TRUE((*writer)->finish());
        const auto length = audioFileDuration(file);
        ASSERT_TRUE(length) << length.error().printed();
        EXPECT_NEAR(*length, 12, 0.1);
    }
    std::ofstream(dir.path() / "notes.m4a") << "not audio at all";
    EXPECT_FALSE(audioFileDuration(dir.path() / "notes.m4a"));
    EXPECT_FALSE(audioFileDuration(dir.path() / "missing.wav"));
}

} // namespace
} // namespace velmora::audio
