#pragma once
// The adaptive filter that removes the reference's echo from the microphone,
// fed and returning 10 ms frames of 16-bit samples at the files' rate.
//
// At 48 kHz it works on the speech band: both signals are taken down to 16 kHz,
// cancelled there, and the result brought back up, so the output holds nothing
// above about 7.5 kHz. That is what transcription uses, and it costs a fraction
// of cancelling the full band at 48 kHz (bench_audio_aec compares them). Other
// rates are cancelled as they are.
//
// The filter reaches `kTailMs` past the reference: the caller aligns the
// reference with the echo (the measured delay less a margin) before feeding it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZevizizIvovivaz/aec/ThirdRateResampler.h"

struct SpeexEchoState_;

namespace velmora::audio::aec {

class EchoCanceller {
public:
    static constexpr int kTailMs = 64;

    explicit EchoCanceller(int rate);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    int rate() const { return rate_; }
    // Samples in one 10 ms frame at the files' rate.
    std::size_t frameSamples() const { return frame_; }
    // Samples at the files' rate by which the output lags the microphone.
    std::size_t latency() const { return latency_; }
    // Whether it cancels at 16 kHz inside 48 kHz files.
    bool speechBand() const { return speechBand_; }

    // One frame each of the reference, the microphone and the output.
    void process(const std::int16_t* reference, const std::int16_t* microphone, std::int16_t* out);

private:
    void cancelQueued();

    int rate_;
    bool speechBand_;
    std::size_t frame_;   // at the files' rate
    std::size_t block_;   // the filter's block, at its own rate
    std::size_t latency_;
    SpeexEchoState_* state_ = nullptr;
    ThirdRateResampler referenceDown_, microphoneDown_, outputUp_;
    std::vector<float> in_, low_, up_;
    // At the filter's rate: what waits for a whole block, and what it cleaned.
    std::vector<std::int16_t> referenceQueue_, microphoneQueue_, cleanedQueue_;
    std::vector<std::int16_t> cleanedBlock_;
};

} // namespace velmora::audio::aec
