#pragma once
// Conversion between 48 kHz and 16 kHz by a factor of three, in blocks, for
// the echo canceller: its cheapest adequate mode runs at 16 kHz while the
// recording's files stay at 48 kHz. Both directions use one linear-phase
// low-pass filter (Kaiser-windowed sinc, flat to 6 kHz, -6 dB at 7.5 kHz, about
// 70 dB down above 9 kHz), so a signal taken down and back up again comes out
// band-limited to speech and late by exactly `kRoundTripDelay` samples at 48 kHz.
#include <cstddef>
#include <vector>

namespace velmora::audio::aec {

class ThirdRateResampler {
public:
    static constexpr int kTaps = 72;
    // Samples at 48 kHz by which `up(down(x))` lags x.
    static constexpr int kRoundTripDelay = kTaps - 1 - 2;

    ThirdRateResampler();

    // 3 × `outCount` samples at 48 kHz in, `outCount` at 16 kHz out.
    void down(const float* in, float* out, std::size_t outCount);
    // `inCount` samples at 16 kHz in, 3 × `inCount` at 48 kHz out.
    void up(const float* in, float* out, std::size_t inCount);
    // Forgets the signal seen so far.
    void reset();

private:
    std::vector<float> downTaps_;    // the filter reversed, for a forward dot product
    std::vector<float> upTaps_[3];   // one phase each, reversed, times 3 for the zeros stuffed in
    std::vector<float> downHistory_; // the last kTaps - 1 input samples, then the block
    std::vector<float> upHistory_;   // the last kTaps / 3 - 1 input samples, then the block
};

} // namespace velmora::audio::aec
