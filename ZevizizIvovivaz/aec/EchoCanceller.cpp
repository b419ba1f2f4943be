#include "ZevizizIvovivaz/aec/EchoCanceller.h"

#include <algorithm>
#include <stdexcept>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velmora::audio::aec {
namespace {

constexpr int kFileRate = 48000;
constexpr int kSpeechRate = 16000;
constexpr float kToFloat = 1.0f / 32768.0f;

// Rounded to the nearest sample, saturating.
inline std::int16_t toSample(float v) {
    v = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
    return std::int16_t(v + (v < 0 ? -0.5f : 0.5f));
}

void toSamples(const float* in, std::int16_t* out, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    // Eight at a time: clamped first (the conversion cannot hold what lies far
    // out), rounded to nearest by the conversion, saturated by the packing.
    const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    auto convert = [&](const float* p) { return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), low), high)); };
    for (; i + 8 <= n; i += 8) {
        const __m128i a = convert(in + i);
        const __m128i b = convert(in + i + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < n; ++i) out[i] = toSample(in[i]);
}

void toFloats(const std::int16_t* in, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = float(in[i]) * kToFloat;
}

} // namespace

EchoCanceller::EchoCanceller(int rate)
    : rate_(rate), speechBand_(rate == kFileRate), frame_(std::size_t(rate / 100)),
      filterFrame_(speechBand_ ? frame_ / 3 : frame_), latency_(speechBand_ ? std::size_t(ThirdRateResampler::kRoundTripDelay) : 0) {
    webrtc::Config config;
    // The normal filter: the reference is aligned by the measured delay, so the
    // extended filter's longer reach would only cost more and dip the near end.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(false));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(false));
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    if (!apm_) throw std::runtime_error("cannot create the echo canceller");
    const webrtc::StreamConfig stream(speechBand_ ? kSpeechRate : rate, 1, false);
    webrtc::ProcessingConfig processing = {{stream, stream, stream, stream}};
    if (apm_->Initialize(processing) != webrtc::AudioProcessing::kNoError ||
        apm_->high_pass_filter()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        apm_->echo_cancellation()->enable_drift_compensation(false) != webrtc::AudioProcessing::kNoError ||
        apm_->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError) {
        throw std::runtime_error("cannot set up the echo canceller");
    }
    reference_.resize(frame_);
    microphone_.resize(frame_);
    if (speechBand_) {
        referenceLow_.resize(filterFrame_);
        microphoneLow_.resize(filterFrame_);
        up_.resize(frame_);
    }
}

EchoCanceller::~EchoCanceller() = default;

bool EchoCanceller::cancel(float* reference, float* microphone) {
    const webrtc::StreamConfig stream(speechBand_ ? kSpeechRate : rate_, 1, false);
    float* r[1] = {reference};
    float* m[1] = {microphone};
    if (apm_->ProcessReverseStream(r, stream, stream, r) != webrtc::AudioProcessing::kNoError) return false;
    apm_->set_stream_delay_ms(kReportedDelayMs);
    return apm_->ProcessStream(m, stream, stream, m) == webrtc::AudioProcessing::kNoError;
}

bool EchoCanceller::process(const std::int16_t* reference, const std::int16_t* microphone, std::int16_t* out) {
    toFloats(reference, reference_.data(), frame_);
    toFloats(microphone, microphone_.data(), frame_);
    if (!speechBand_) {
        if (!cancel(reference_.data(), microphone_.data())) return false;
        toSamples(microphone_.data(), out, frame_);
        return true;
    }
    referenceDown_.down(reference_.data(), referenceLow_.data(), filterFrame_);
    microphoneDown_.down(microphone_.data(), microphoneLow_.data(), filterFrame_);
    if (!cancel(referenceLow_.data(), microphoneLow_.data())) return false;
    outputUp_.up(microphoneLow_.data(), up_.data(), filterFrame_);
    toSamples(up_.data(), out, frame_);
    return true;
}

} // namespace velmora::audio::aec
