#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <regex>
#include <set>

#include <QDir>

#include "Platform/Bundle.h"
#include "Platform/LaunchArguments.h"
#include "Platform/sim/SimulatedLauncher.h"
#include "VelmoraKit/system/VelmoraKit.h"

using velmora::VelmoraKit;
using Util = velmora::VelmoraKit::Util;
using velmora::platform::LaunchArguments;

namespace {

struct LaunchWordsCase {
    std::vector<std::string> args;
    bool loggedOut;
    bool quiet;
};

class LaunchWords : public ::testing::TestWithParam<LaunchWordsCase> {
protected:
    void TearDown() override { LaunchArguments::replace(std::nullopt); }
};

TEST_P(LaunchWords, MatchWholeArgumentsOnly) {
    LaunchArguments::replace(GetParam().args);
    EXPECT_EQ(VelmoraKit::didAppJustRestartAfterLoggingOut(), GetParam().loggedOut);
    EXPECT_EQ(VelmoraKit::startAppQuietly(), GetParam().quiet);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchWords,
    ::testing::Values(LaunchWordsCase{{"/opt/velmora/velmora"}, false, false},
                      LaunchWordsCase{{"/opt/velmora/velmora", "logged_out"}, true, false},
                      LaunchWordsCase{{"/opt/velmora/velmora", "quiet_start", "logged_out"}, true, true},
                      LaunchWordsCase{{"/opt/velmora/velmora", "--logged_out", "-quiet_start"}, false, false},
                      LaunchWordsCase{{"/opt/velmora/velmora", "logged_out2", "Quiet_start"}, false, false},
                      // The program path takes part too.
                      LaunchWordsCase{{"quiet_start"}, false, true}));

std::string regexEscape(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

struct RestartCase {
    bool loggedOut;
    bool quiet;
    std::string tail;
};

class Restart : public ::testing::TestWithParam<RestartCase> {};

// The process ends inside restart(), so the launch is reported on stderr from
// the dying child and matched there.
TEST_P(Restart, LaunchesTheShellThenExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto& c = GetParam();
    const std::string expected =
        "launch /bin/sh|-c|sleep 2; /usr/bin/open -b " + velmora::platform::Bundle::identifier() + c.tail + "|end";
    EXPECT_EXIT(
        {
            auto launcher = velmora::platform::sim::SimulatedLauncher::install();
            launcher->setObserver([](const auto& launch) {
                std::string line = "launch " + launch.program;
                for (const auto& a : launch.arguments) line += "|" + a;
                std::fprintf(stderr, "%s|end\n", line.c_str());
                std::fflush(stderr);
            });
            VelmoraKit::restart(c.loggedOut, c.quiet);
        },
        ::testing::ExitedWithCode(0), regexEscape(expected));
}

INSTANTIATE_TEST_SUITE_P(Flags, Restart,
                         ::testing::Values(RestartCase{false, false, ""},
                                           RestartCase{false, true, " --args quiet_start"},
                                           RestartCase{true, false, " --args logged_out"},
                                           RestartCase{true, true, " --args logged_out quiet_start"}));

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base62, EncodesBytesAsOneBigEndianInteger) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{}, "0"},
        {{0, 0, 0}, "0"},
        {{61}, "z"},
        {{62}, "10"},
        {{0, 62}, "10"},  // leading zero bytes add nothing
        {bytesOf("abc"), "QmIN"},
        {std::vector<std::uint8_t>(16, 0xFF), "7n42DGM5Tflk9n8mt7Fhc7"},  // the largest 128-bit value
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "1tuWckR0Qgud2DqqiTysq"},
        // Past 128 bits.
        {std::vector<std::uint8_t>(17, 0xFF), "WAaf8lXCcWT8aQuHrZwq5R1"},
        {{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
         "Eoh211G4c8wtVWM00my5rsNSFlKgaWqQ4mb8gdEqno"},
        {std::vector<std::uint8_t>(64, 0xAB),
         "drDm27ISZBMpem6rzfzzi1rJIF5snS7PeF1qaT5AX7MPYjS79cL7wI9zzCELiQeFarzhFD6uUQpgGyl5uxarhT"},
        {std::vector<std::uint8_t>(40, 0), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::encodeBase62FromBytes(c.bytes), c.text);
}

TEST(Base62, ShortAndLongInputsEncodeAlike) {
    // Leading zero bytes add nothing, so padding a short input to a long one
    // must not change its text.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(i % 17));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % (i % 3 == 0 ? 2 : 256));
        std::vector<std::uint8_t> padded(24 - bytes.size(), 0);
        padded.insert(padded.end(), bytes.begin(), bytes.end());
        ASSERT_EQ(Util::encodeBase62FromBytes(bytes), Util::encodeBase62FromBytes(padded)) << i;
    }
}

TEST(Base62, EncodesHexThroughItsBytes) {
    EXPECT_EQ(Util::encodeBase62FromHex("f"), "F");
    EXPECT_EQ(Util::encodeBase62FromHex("0f"), "F");
    EXPECT_EQ(Util::encodeBase62FromHex("3E"), "10");
    EXPECT_EQ(Util::encodeBase62FromHex("616263"), "QmIN");
    EXPECT_EQ(Util::encodeBase62FromHex("ffffffffffffffffffffffffffffffff"), "7n42DGM5Tflk9n8mt7Fhc7");
    EXPECT_EQ(Util::encodeBase62FromHex(""), "0");
    EXPECT_EQ(Util::encodeBase62FromHex("0g"), "");
    EXPECT_EQ(Util::encodeBase62FromHex("abc-"), "");
}

TEST(Base62, RandomIdentifiersHaveTheLengthOfTheirCount) {
    const std::vector<std::set<std::size_t>> lengths = {
        {},     {1, 2}, {3},  {4},  {5, 6}, {7},  {8},  {10}, {11},
        {12},   {14},   {15}, {16}, {18},   {19}, {20}, {22},
    };
    for (int n = 1; n <= 16; ++n) {
        for (int i = 0; i < 200; ++i) {
            const auto id = Util::generateBase62(n);
            ASSERT_TRUE(lengths[n].contains(id.size())) << "count " << n << " gave " << id;
            ASSERT_EQ(id.find_first_not_of(Util::alphabet), std::string::npos) << id;
        }
    }
}

TEST(Base62, RandomIdentifiersDoNotRepeatAndReachEveryCharacter) {
    std::set<std::string> ids;
    std::set<std::string> singles;
    for (int i = 0; i < 2000; ++i) {
        ids.insert(Util::generateBase62(12));
        // One drawn character encodes to one of 62 distinct texts.
        singles.insert(Util::generateBase62(1));
    }
    EXPECT_EQ(ids.size(), 2000u);
    EXPECT_EQ(singles.size(), 62u);
}

TEST(TempFilename, FreshNamesInTheTemporaryFolderThatDoNotExist) {
    const auto a = Util::uniqueTempFilename();
    const auto b = Util::uniqueTempFilename();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), std::filesystem::path(QDir::tempPath().toStdString()));
    EXPECT_FALSE(std::filesystem::exists(a));
}

} // namespace
