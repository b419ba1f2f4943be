// An audio file's length as FFmpeg reads it, whatever the container.
#include <gtest/gtest.h>

#include <fstream>

#include "ZevizizIvovivaz/AudioFile.h"
#include "audio/AudioTestSupport.h"
#include "support/TempDir.h"

namespace velmora::audio {
namespace {

using test::audio::writeTone;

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
        writeTone(dir.path() / c.name, c.seconds, c.seconds, c.settings); // silence throughout
        const auto length = audioFileDuration(dir.path() / c.name);
        ASSERT_TRUE(length) << length.error().printed();
        EXPECT_NEAR(*length, c.seconds, c.tolerance);
    }
    // A raw AAC recording that starts quiet: its first frames' bit rate would
    // make it far longer than it is.
    writeTone(dir.path() / "quiet-start.aac", 12, 6);
    const auto quietStart = audioFileDuration(dir.path() / "quiet-start.aac");
    ASSERT_TRUE(quietStart) << quietStart.error().printed();
    EXPECT_NEAR(*quietStart, 12, 0.1);
    std::ofstream(dir.path() / "notes.m4a") << "not audio at all";
    EXPECT_FALSE(audioFileDuration(dir.path() / "notes.m4a"));
    EXPECT_FALSE(audioFileDuration(dir.path() / "missing.wav"));
}

} // namespace
} // namespace velmora::audio
