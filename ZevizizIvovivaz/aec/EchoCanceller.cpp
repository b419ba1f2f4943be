#include "ZevizizIvovivaz/aec/EchoCanceller.h"

#include <algorithm>
#include <stdexcept>

#include "VelmoraKit/core/Log.h"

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
    auto module = EchoFilterModule::shared();
    if (!module) {
        Log::error("echoCancellerUnavailable", [&] { return module.error(); });
        throw std::runtime_error(module.error());
    }
    auto filter = (*module)->make(speechBand_ ? kSpeechRate : rate, kReportedDelayMs);
    if (!filter) throw std::runtime_error(filter.error());
    filter_ = std::move(*filter);
    reference_.resize(frame_);
    microphone_.resize(frame_);
    if (speechBand_) {
        referenceLow_.resize(filterFrame_);
        microphoneLow_.resize(filterFrame_);
        up_.resize(frame_);
    }
}

EchoCanceller::~EchoCanceller() = default;

bool EchoCanceller::cancel(float* reference, float* microphone) { return filter_->process(reference, microphone); }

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
