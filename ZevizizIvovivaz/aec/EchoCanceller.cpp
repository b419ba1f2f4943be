#include "ZevizizIvovivaz/aec/EchoCanceller.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <speex/speex_echo.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velmora::audio::aec {
namespace {

constexpr int kFileRate = 48000;
constexpr int kSpeechRate = 16000;
// A power of two makes the filter's transforms cheapest (16 ms at 16 kHz); the
// output is held back by one block while the first one fills.
constexpr std::size_t kSpeechBlock = 256;

// Rounded to the nearest sample, saturating.
inline std::int16_t toSample(float v) {
    v = std::clamp(v, -32768.0f, 32767.0f);
    return std::int16_t(v + (v < 0 ? -0.5f : 0.5f));
}

void toSamples(const float* in, std::int16_t* out, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    // Eight at a time: clamped first (the conversion cannot hold what lies far
    // out), rounded to nearest by the conversion, saturated by the packing.
    const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    auto convert = [&](const float* p) { return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), low), high)); };
    for (; i + 8 <= n; i += 8) {
        const __m128i a = convert(in + i);
        const __m128i b = convert(in + i + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < n; ++i) out[i] = toSample(in[i]);
}

void take(std::vector<std::int16_t>& queue, std::size_t n) { queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(n)); }

} // namespace

EchoCanceller::EchoCanceller(int rate)
    : rate_(rate), speechBand_(rate == kFileRate), frame_(std::size_t(rate / 100)), block_(speechBand_ ? kSpeechBlock : frame_),
      latency_(speechBand_ ? std::size_t(ThirdRateResampler::kRoundTripDelay) + 3 * kSpeechBlock : 0) {
    int filterRate = speechBand_ ? kSpeechRate : rate;
    state_ = speex_echo_state_init(int(block_), filterRate * kTailMs / 1000);
    if (!state_) throw std::bad_alloc();
    speex_echo_ctl(state_, SPEEX_ECHO_SET_SAMPLING_RATE, &filterRate);
    if (speechBand_) {
        const std::size_t low = frame_ / 3;
        in_.resize(frame_);
        low_.resize(low);
        up_.resize(frame_);
        cleanedBlock_.resize(block_);
        cleanedQueue_.assign(block_, 0);
    }
}

EchoCanceller::~EchoCanceller() { speex_echo_state_destroy(state_); }

void EchoCanceller::process(const std::int16_t* reference, const std::int16_t* microphone, std::int16_t* out) {
    if (!speechBand_) {
        speex_echo_cancellation(state_, microphone, reference, out);
        return;
    }
    const std::size_t low = frame_ / 3;
    auto lower = [&](const std::int16_t* samples, ThirdRateResampler& down, std::vector<std::int16_t>& queue) {
        std::copy(samples, samples + frame_, in_.begin());
        down.down(in_.data(), low_.data(), low);
        const std::size_t at = queue.size();
        queue.resize(at + low);
        toSamples(low_.data(), queue.data() + at, low);
    };
    lower(reference, referenceDown_, referenceQueue_);
    lower(microphone, microphoneDown_, microphoneQueue_);
    cancelQueued();
    std::copy(cleanedQueue_.begin(), cleanedQueue_.begin() + std::ptrdiff_t(low), low_.begin());
    take(cleanedQueue_, low);
    outputUp_.up(low_.data(), up_.data(), low);
    toSamples(up_.data(), out, frame_);
}

void EchoCanceller::cancelQueued() {
    while (microphoneQueue_.size() >= block_) {
        speex_echo_cancellation(state_, microphoneQueue_.data(), referenceQueue_.data(), cleanedBlock_.data());
        cleanedQueue_.insert(cleanedQueue_.end(), cleanedBlock_.begin(), cleanedBlock_.end());
        take(microphoneQueue_, block_);
        take(referenceQueue_, block_);
    }
}

} // namespace velmora::audio::aec
