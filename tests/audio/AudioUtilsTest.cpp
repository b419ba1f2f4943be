#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ZevizizIvovivaz/AudioUtils.h"
#include "audio/AudioTestSupport.h"
#include "support/TempDir.h"

namespace velmora::audio {
namespace {

namespace ta = test::audio;

struct AudioUtilsTest : ::testing::Test {
    test::TempDir dir;

    std::filesystem::path wav(const std::string& name, const std::vector<float>& samples) {
        auto path = dir / name;
        EXPECT_TRUE(ta::writeWav16(path, samples));
        return path;
    }
    ta::SoundFile read(const std::filesystem::path& path) {
        auto s = ta::readSound(path);
        EXPECT_TRUE(s) << path;
        return s.value_or(ta::SoundFile{});
    }
    // Nothing but the named files in the folder (no temporary left behind).
    void expectOnly(std::vector<std::string> names) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }
};

constexpr float kStep = 1.0f / 32768;

TEST_F(AudioUtilsTest, MixSumsTheFirstChannelsOverTheShorterLength) {
    // Lengths across the block size, so that blocks are joined correctly.
    const auto a = ta::tone(440, 0.4, 48000, 1.5);
    const auto b = ta::noise(0.3, 48000 * 2);
    ASSERT_TRUE(AudioUtils::mix(wav("a.wav", a), wav("b.wav", b), dir / "mixed.wav", wavSettings));
    const auto mixed = read(dir / "mixed.wav");
    EXPECT_EQ(mixed.sampleRate, 48000);
    EXPECT_EQ(mixed.channels, 1);
    EXPECT_EQ(mixed.format, ta::wavPcm16());
    ASSERT_EQ(mixed.frames, std::int64_t(a.size()));
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, double(std::fabs(mixed.samples[0][i] - (a[i] + b[i]))));
    EXPECT_LE(worst, 2 * kStep);
    expectOnly({"a.wav", "b.wav", "mixed.wav"});
}

TEST_F(AudioUtilsTest, LoudSumsClipInsteadOfWrappingAround) {
    const std::vector<float> loud(4800, 0.8f), quiet(4800, -0.8f);
    ASSERT_TRUE(AudioUtils::mix(wav("a.wav", loud), wav("b.wav", loud), dir / "up.wav", wavSettings));
    ASSERT_TRUE(AudioUtils::mix(wav("c.wav", quiet), wav("d.wav", quiet), dir / "down.wav", wavSettings));
    for (const auto& [name, sign] : {std::pair{"up.wav", 1.0f}, std::pair{"down.wav", -1.0f}}) {
        const auto out = read(dir / name);
        for (float v : out.samples[0]) ASSERT_NEAR(v * sign, 1.0f, 2 * kStep) << name;
    }
}

TEST_F(AudioUtilsTest, MergeAppendsTheSecondFileAndMayRewriteItsFirstInput) {
    const auto a = ta::tone(300, 0.5, 48000, 1.5);
    const auto b = ta::tone(900, 0.5, 48000, 1.0);
    const auto first = wav("merged.wav", a);
    ASSERT_TRUE(AudioUtils::merge(first, wav("b.wav", b), first, wavSettings));
    const auto merged = read(first);
    ASSERT_EQ(merged.frames, std::int64_t(a.size() + b.size()));
    for (std::size_t i = 0; i < merged.samples[0].size(); ++i) {
        const float want = i < a.size() ? a[i] : b[i - a.size()];
        ASSERT_NEAR(merged.samples[0][i], want, kStep) << i;
    }
    expectOnly({"merged.wav", "b.wav"});

    // A failing merge leaves what was merged so far untouched.
    auto failed = AudioUtils::merge(first, dir / "missing.wav", first, wavSettings);
    ASSERT_FALSE(failed);
    EXPECT_EQ(read(first).frames, std::int64_t(a.size() + b.size()));
    expectOnly({"merged.wav", "b.wav"});
}

TEST_F(AudioUtilsTest, ConvertTurnsAStereoSegmentIntoMonoWavAndMonoWavIntoStereoAac) {
    const auto left = ta::tone(440, 0.5, 48000, 1.2);
    const auto right = ta::tone(1200, 0.5, 48000, 1.2);
    ASSERT_TRUE(ta::writeAiff(dir / "seg.aiff", {left, right}, 32));
    ASSERT_TRUE(AudioUtils::convert(dir / "seg.aiff", dir / "seg.wav", wavSettings));
    const auto mono = read(dir / "seg.wav");
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.format, ta::wavPcm16());
    ASSERT_EQ(mono.frames, std::int64_t(left.size()));
    EXPECT_NEAR(ta::toneLevel(mono.samples[0], 440, 48000), 0.5, 0.01);
    EXPECT_NEAR(ta::toneLevel(mono.samples[0], 1200, 48000), 0.0, 0.01);

    ASSERT_TRUE(AudioUtils::convert(dir / "seg.wav", dir / "out.aac", aacSettings));
    const auto aac = ta::decodeAac(dir / "out.aac");
    ASSERT_TRUE(aac);
    EXPECT_EQ(aac->container, "aac");
    EXPECT_EQ(aac->codec, "aac");
    EXPECT_EQ(aac->sampleRate, 48000);
    ASSERT_EQ(aac->channels, 2);
    // The encoder adds its priming and pads the last frame.
    EXPECT_GE(aac->samples[0].size(), left.size());
    EXPECT_LE(aac->samples[0].size(), left.size() + 3 * 1024);
    for (const auto& channel : aac->samples) EXPECT_NEAR(ta::toneLevel(channel, 440, 48000, 4096, left.size()), 0.5, 0.03);
    expectOnly({"seg.aiff", "seg.wav", "out.aac"});
}

TEST_F(AudioUtilsTest, MissingAndMismatchedInputsFail) {
    const auto ok = wav("ok.wav", ta::tone(440, 0.5, 48000, 0.1));
    const auto missing = dir / "missing.wav";
    using Op = std::expected<void, Error> (*)(const std::filesystem::path&, const std::filesystem::path&,
                                               const std::filesystem::path&, const AudioFileSettings&);
    for (Op op : {Op(&AudioUtils::mix), Op(&AudioUtils::merge)}) {
        auto first = op(missing, ok, dir / "out.wav", wavSettings);
        ASSERT_FALSE(first);
        EXPECT_TRUE(first.error().message().starts_with("failed to create av audio file 1 using " + urlDescription(missing) + ": "));
        auto second = op(ok, missing, dir / "out.wav", wavSettings);
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.error().message().starts_with("failed to create av audio file 2 using " + urlDescription(missing) + ": "));
    }
    // Convert passes the file layer's own error on.
    auto converted = AudioUtils::convert(missing, dir / "out.wav", wavSettings);
    ASSERT_FALSE(converted);
    EXPECT_FALSE(converted.error().isRuntimeError());
    // Rates are not changed on the way.
    ASSERT_TRUE(ta::writeWav16(dir / "44k.wav", ta::tone(440, 0.5, 44100, 0.1), 44100));
    auto resampled = AudioUtils::convert(dir / "44k.wav", dir / "out.wav", wavSettings);
    ASSERT_FALSE(resampled);
    EXPECT_EQ(resampled.error().printed(), "runtimeError(\"failed to create avaudioconverter from\")");
    expectOnly({"ok.wav", "44k.wav"});
    EXPECT_EQ(fileSize(missing), 0u);
    EXPECT_EQ(fileSize(ok), std::uint64_t(44 + 4800 * 2));
}

} // namespace
} // namespace velmora::audio
