// An audio file's length as FFmpeg reads it, whatever the container.
#include <gtest/gtest.h>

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
        {"talk.aac", aacSettings, 3.0, 0.1}, // estimated from the stream's bit rate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSilence(dir.path() / c.name, c.settings, c.seconds);
        const auto length = audioFileDuration(dir.path() / c.name);
        ASSERT_TRUE(length) << length.error().printed();
        EXPECT_NEAR(*length, c.seconds, c.tolerance);
    }
    std::ofstream(dir.path() / "notes.m4a") << "not audio at all";
    EXPECT_FALSE(audioFileDuration(dir.path() / "notes.m4a"));
    EXPECT_FALSE(audioFileDuration(dir.path() / "missing.wav"));
}

} // namespace
} // namespace velmora::audio
