#pragma once
// The canceller that removes the reference's echo from the microphone, fed
// and returning 10 ms frames of 16-bit samples at the files' rate.
//
// At 48 kHz it works on the speech band: both signals are taken down to 16 kHz,
// cancelled there, and the result brought back up, so the output holds nothing
// above about 7.5 kHz. That is what transcription uses, and it costs a fraction
// of cancelling the full band at 48 kHz (bench_audio_aec compares them). Other
// rates are cancelled as they are.
//
// The filter follows an echo from the delay it is told to about 48 ms after
// it: the caller aligns the reference with the echo (the measured delay less
// `kReportedDelayMs`) before feeding it. Told much less than 30 ms, this
// canceller loses the echo behind its own buffering.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZevizizIvovivaz/aec/EchoFilter.h"
#include "ZevizizIvovivaz/aec/ThirdRateResampler.h"

namespace velmora::audio::aec {

class EchoCanceller {
public:
    static constexpr int kReportedDelayMs = 30;

    // Throws std::runtime_error when the canceller cannot be set up at `rate`,
    // or when its module cannot be loaded (logged as "echoCancellerUnavailable").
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

    // One frame each of the reference, the microphone and the output. False
    // when the canceller refused a frame.
    bool process(const std::int16_t* reference, const std::int16_t* microphone, std::int16_t* out);

private:
    bool cancel(float* reference, float* microphone);

    int rate_;
    bool speechBand_;
    std::size_t frame_;    // at the files' rate
    std::size_t filterFrame_; // at the canceller's rate
    std::size_t latency_;
    std::unique_ptr<EchoFilter> filter_;
    ThirdRateResampler referenceDown_, microphoneDown_, outputUp_;
    std::vector<float> reference_, microphone_, referenceLow_, microphoneLow_, up_;
};

} // namespace velmora::audio::aec
