#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ZevizizIvovivaz/aec/ThirdRateResampler.h"
#include "audio/AudioTestSupport.h"

namespace velmora::audio::aec {
namespace {

namespace ta = test::audio;

// Takes `x` (48 kHz) down and back up in 10 ms frames.
std::vector<float> roundTrip(const std::vector<float>& x, std::vector<float>* low = nullptr) {
    ThirdRateResampler down, up;
    std::vector<float> out(x.size()), l(160);
    for (std::size_t at = 0; at + 480 <= x.size(); at += 480) {
        down.down(x.data() + at, l.data(), 160);
        if (low) low->insert(low->end(), l.begin(), l.end());
        up.up(l.data(), out.data() + at, 160);
    }
    return out;
}

TEST(ThirdRateResamplerTest, KeepsTheSpeechBandInTimeAndRemovesWhatLiesAbove) {
    struct Case {
        double frequency;
        double minDb, maxDb;
    } cases[] = {
        {100, -0.1, 0.1}, {1000, -0.1, 0.1}, {4000, -0.1, 0.1}, {6000, -1, 0.1}, {9500, -300, -60}, {12000, -300, -60}, {20000, -300, -60},
    };
    constexpr int d = ThirdRateResampler::kRoundTripDelay;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        const auto x = ta::tone(c.frequency, 0.5, 48000, 1);
        const auto y = roundTrip(x);
        const double gain = 20 * std::log10(ta::rms(y, 24000, 48000) / ta::rms(x, 24000 - d, 48000 - d));
        EXPECT_GE(gain, c.minDb);
        EXPECT_LE(gain, c.maxDb);
        if (c.minDb > -1) {
            // Late by exactly the round trip's delay: the delayed input matches sample by sample.
            double worst = 0;
            for (std::size_t i = 24000; i < 48000; ++i) worst = std::max(worst, double(std::fabs(y[i] - x[i - d])));
            EXPECT_LT(worst, 0.5 * (c.frequency >= 6000 ? 0.12 : 0.012));
        }
    }
}

TEST(ThirdRateResamplerTest, TheLowRateSignalIsTheToneAt16kHz) {
    std::vector<float> low;
    const auto x = ta::tone(1000, 0.5, 48000, 1);
    roundTrip(x, &low);
    ASSERT_EQ(low.size(), 16000u);
    EXPECT_NEAR(ta::toneLevel(low, 1000, 16000, 8000), ta::toneLevel(x, 1000, 48000, 24000), 0.005);
}

TEST(ThirdRateResamplerTest, BlocksOfAnySizeGiveTheSameSignal) {
    const auto x = ta::noise(0.3, 48000, 5);
    const auto whole = roundTrip(x);
    ThirdRateResampler down, up;
    std::vector<float> pieces;
    for (std::size_t at = 0, n = 1; at < x.size(); at += 3 * n, n = n % 7 + 1) {
        n = std::min(n, (x.size() - at) / 3);
        std::vector<float> l(n), o(3 * n);
        down.down(x.data() + at, l.data(), n);
        up.up(l.data(), o.data(), n);
        pieces.insert(pieces.end(), o.begin(), o.end());
    }
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(pieces[i], whole[i], 1e-5) << i;
}

} // namespace
} // namespace velmora::audio::aec
