#include "ZevizizIvovivaz/aec/ThirdRateResampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::audio::aec {
namespace {

constexpr double kInputRate = 48000;
constexpr double kCutoff = 7500;  // -6 dB point
constexpr double kKaiserBeta = 7; // about 70 dB stop band

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

// Eight partial sums keep the additions independent, so the compiler can
// vectorise without reordering a single running sum.
template <std::size_t N>
inline float dot(const float* a, const float* b) {
    static_assert(N % 8 == 0);
    float acc[8] = {};
    for (std::size_t i = 0; i < N; i += 8)
        for (std::size_t j = 0; j < 8; ++j) acc[j] += a[i + j] * b[i + j];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// Output m takes the window that ends with input sample 3m + 2.
[[gnu::always_inline]] inline void decimateWith(const float* taps, const float* history, float* out, std::size_t outCount) {
    for (std::size_t m = 0; m < outCount; ++m) out[m] = dot<ThirdRateResampler::kTaps>(taps, history + 3 * m + 2);
}

[[gnu::always_inline]] inline void interpolateWith(const float* const* taps, const float* history, float* out, std::size_t inCount) {
    constexpr std::size_t perPhase = ThirdRateResampler::kTaps / 3;
    for (std::size_t m = 0; m < inCount; ++m) {
        out[3 * m] = dot<perPhase>(taps[0], history + m);
        out[3 * m + 1] = dot<perPhase>(taps[1], history + m);
        out[3 * m + 2] = dot<perPhase>(taps[2], history + m);
    }
}

void decimatePlain(const float* taps, const float* history, float* out, std::size_t n) { decimateWith(taps, history, out, n); }
void interpolatePlain(const float* const* taps, const float* history, float* out, std::size_t n) { interpolateWith(taps, history, out, n); }

// Copies for processors with AVX2 and FMA, which take about a third less time.
#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_WIDE_COPIES 1
[[gnu::target("avx2,fma")]] void decimateWide(const float* taps, const float* history, float* out, std::size_t n) {
    decimateWith(taps, history, out, n);
}
[[gnu::target("avx2,fma")]] void interpolateWide(const float* const* taps, const float* history, float* out, std::size_t n) {
    interpolateWith(taps, history, out, n);
}
#endif

bool wideVectors() {
#ifdef VELMORA_WIDE_COPIES
    static const bool wide = [] {
        __builtin_cpu_init(); // in case this first runs from a static constructor
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return wide;
#else
    return false;
#endif
}

} // namespace

ThirdRateResampler::ThirdRateResampler() {
    constexpr int n = kTaps;
    std::vector<double> h(n);
    double gain = 0;
    const double centre = (n - 1) / 2.0;
    const double fc = kCutoff / kInputRate;
    for (int k = 0; k < n; ++k) {
        const double t = k - centre;
        const double sinc = t == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * t) / (std::numbers::pi * t);
        const double r = t / centre;
        h[std::size_t(k)] = sinc * besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(kKaiserBeta);
        gain += h[std::size_t(k)];
    }
    for (double& v : h) v /= gain;
    downTaps_.resize(n);
    for (int i = 0; i < n; ++i) downTaps_[std::size_t(i)] = float(h[std::size_t(n - 1 - i)]);
    constexpr int perPhase = n / 3;
    for (int p = 0; p < 3; ++p) {
        upTaps_[p].resize(perPhase);
        for (int i = 0; i < perPhase; ++i) upTaps_[p][std::size_t(i)] = float(3 * h[std::size_t(3 * (perPhase - 1 - i) + p)]);
    }
    reset();
}

void ThirdRateResampler::reset() {
    downHistory_.assign(kTaps - 1, 0.0f);
    upHistory_.assign(kTaps / 3 - 1, 0.0f);
}

void ThirdRateResampler::down(const float* in, float* out, std::size_t outCount) {
    constexpr std::size_t kept = kTaps - 1;
    downHistory_.resize(kept);
    downHistory_.insert(downHistory_.end(), in, in + 3 * outCount);
#ifdef VELMORA_WIDE_COPIES
    if (wideVectors()) decimateWide(downTaps_.data(), downHistory_.data(), out, outCount);
    else
#endif
        decimatePlain(downTaps_.data(), downHistory_.data(), out, outCount);
    std::copy(downHistory_.end() - std::ptrdiff_t(kept), downHistory_.end(), downHistory_.begin());
    downHistory_.resize(kept);
}

void ThirdRateResampler::up(const float* in, float* out, std::size_t inCount) {
    constexpr std::size_t perPhase = kTaps / 3;
    constexpr std::size_t kept = perPhase - 1;
    upHistory_.resize(kept);
    upHistory_.insert(upHistory_.end(), in, in + inCount);
    const float* taps[3] = {upTaps_[0].data(), upTaps_[1].data(), upTaps_[2].data()};
#ifdef VELMORA_WIDE_COPIES
    if (wideVectors()) interpolateWide(taps, upHistory_.data(), out, inCount);
    else
#endif
        interpolatePlain(taps, upHistory_.data(), out, inCount);
    std::copy(upHistory_.end() - std::ptrdiff_t(kept), upHistory_.end(), upHistory_.begin());
    upHistory_.resize(kept);
}

} // namespace velmora::audio::aec
