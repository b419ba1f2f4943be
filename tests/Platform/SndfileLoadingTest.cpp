// libsndfile, loaded on first use: the whole table or an error that names
// what was missing, and one load however many threads ask at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Sndfile.h"

namespace velmora::platform {
namespace {

TEST(SndfileLoading, TheLibraryItWasBuiltAgainstGivesEveryFunction) {
    const auto sndfile = Sndfile::load(Sndfile::builtAgainst());
    ASSERT_TRUE(sndfile) << sndfile.error();
#define VELMORA_CHECK_RESOLVED(name) EXPECT_NE((*sndfile)->name, nullptr) << #name;
    VELMORA_SNDFILE_FUNCTIONS(VELMORA_CHECK_RESOLVED)
#undef VELMORA_CHECK_RESOLVED
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
    EXPECT_TRUE((*sndfile)->sf_format_check(&info));
}

TEST(SndfileLoading, AMissingLibraryOrFunctionGivesNoTableAndSaysWhich) {
    const struct {
        const char* library;
        std::string why;
    } cases[] = {
        {"libsndfile.so.0-missing", "could not load libsndfile.so.0-missing: "},
        {"libm.so.6", "could not find sf_open in libm.so.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const auto sndfile = Sndfile::load(c.library);
        ASSERT_FALSE(sndfile);
        EXPECT_EQ(sndfile.error().rfind(c.why, 0), 0u) << sndfile.error();
    }
}

TEST(SndfileLoading, ThreadsAskingAtOnceShareOneLoad) {
    std::vector<const Sndfile*> seen(8, nullptr);
    std::vector<std::jthread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = Sndfile::get(); });
    threads.clear();
    ASSERT_NE(seen.front(), nullptr) << Sndfile::unavailableReason();
    for (const auto* table : seen) EXPECT_EQ(table, seen.front());
    EXPECT_EQ(Sndfile::unavailableReason(), "");
}

} // namespace
} // namespace velmora::platform
