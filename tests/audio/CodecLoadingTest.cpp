// FFmpeg's libraries, loaded on first use: the whole table or an error that
// names what was missing, and one load however many threads ask at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ZevizizIvovivaz/AudioFile.h"
#include "ZevizizIvovivaz/FFmpeg.h"
#include "support/RecentLog.h"

namespace velmora::audio {
namespace {

TEST(CodecLoading, TheLibrariesItWasBuiltAgainstGiveEveryFunction) {
    const auto ffmpeg = FFmpeg::load(FFmpeg::builtAgainst());
    ASSERT_TRUE(ffmpeg);
#define VELMORA_CHECK_RESOLVED(library, name) EXPECT_NE(ffmpeg->name, nullptr) << #name;
    VELMORA_FFMPEG_FUNCTIONS(VELMORA_CHECK_RESOLVED)
#undef VELMORA_CHECK_RESOLVED
}

TEST(CodecLoading, AMissingLibraryIsLoggedAndGivesNoTable) {
    const struct {
        const char* missing;
        void (*choose)(FFmpeg::Libraries&, const char*);
    } cases[] = {
        {"libavutil.so.0-missing", [](FFmpeg::Libraries& l, const char* name) { l.avutil = name; }},
        {"libavformat.so.0-missing", [](FFmpeg::Libraries& l, const char* name) { l.avformat = name; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        auto libraries = FFmpeg::builtAgainst();
        c.choose(libraries, c.missing);
        EXPECT_EQ(FFmpeg::load(libraries), nullptr);
        EXPECT_TRUE(test::loggedContaining(std::string("<ffmpegUnavailable> could not load ") + c.missing));
    }
}

TEST(CodecLoading, ThreadsAskingAtOnceShareOneLoad) {
    std::vector<const FFmpeg*> seen(8, nullptr);
    std::vector<std::jthread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = FFmpeg::get(); });
    threads.clear();
    ASSERT_NE(seen.front(), nullptr);
    for (const auto* table : seen) EXPECT_EQ(table, seen.front());
    EXPECT_TRUE(loadCodecs());
}

} // namespace
} // namespace velmora::audio
