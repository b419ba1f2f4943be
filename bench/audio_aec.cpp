// Echo cancellation: time per 10 ms frame at 48 kHz over a long pair of files
// (VELMORA_BENCH_AEC_MINUTES, 60 by default), with the resident set sampled
// throughout, and the echo return loss enhancement on a synthetic echo (the far
// end delayed 40 ms and attenuated by 6 dB).
#include <benchmark/benchmark.h>

#include "ZevizizIvovivaz/aec/EchoCancellation.h"
#include "audio_support.h"

namespace {

using namespace velmora::bench::audio;
constexpr int kRate = 48000;
constexpr std::int64_t kDelay = kRate * 40 / 1000;

float farEnd(std::int64_t i) {
    if (i < 0) return 0;
    return 0.15f * noiseAt(3, i) + toneAt(300, 0.1, i) + toneAt(1250, 0.05, i);
}

float nearEnd(std::int64_t i) { return toneAt(520, 0.2, i) + 0.02f * noiseAt(11, i); }

// The far end as the microphone hears it.
float echo(std::int64_t i) { return 0.5f * farEnd(i - kDelay); }

void BM_EchoCancellationLongPair(benchmark::State& state) {
    const auto frames = std::int64_t(envNumber("VELMORA_BENCH_AEC_MINUTES", 60) * 60 * kRate);
    Scratch dir;
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    writeSound(dir / "ref.wav", wav, 1, frames, [](int, std::int64_t i) { return farEnd(i); });
    writeSound(dir / "rec.wav", wav, 1, frames, [](int, std::int64_t i) { return nearEnd(i) + echo(i); });
    for (auto _ : state) {
        RssSampler rss;
        const auto began = std::chrono::steady_clock::now();
        const int result = velmora::audio::aec::applyAEC3(dir / "rec.wav", dir / "ref.wav", dir / "out.wav");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        rss.stop();
        if (result != 0) state.SkipWithError("echo cancellation failed");
        const double tenMsFrames = double(frames / (kRate / 100));
        state.counters["us_per_frame"] = seconds * 1e6 / tenMsFrames;
        state.counters["realtime_factor"] = (tenMsFrames / 100) / seconds;
        state.counters["rss_start_MiB"] = rss.start();
        state.counters["rss_growth_MiB"] = rss.peak() - rss.start();
        state.counters["minutes"] = double(frames) / kRate / 60;
    }
}
BENCHMARK(BM_EchoCancellationLongPair)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ERLE: the far end alone for 20 s; measured after 5 s of convergence.
void BM_EchoReturnLossEnhancement(benchmark::State& state) {
    const std::int64_t frames = 20 * kRate;
    Scratch dir;
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    writeSound(dir / "ref.wav", wav, 1, frames, [](int, std::int64_t i) { return farEnd(i); });
    writeSound(dir / "rec.wav", wav, 1, frames, [](int, std::int64_t i) { return echo(i); });
    for (auto _ : state) {
        if (velmora::audio::aec::applyAEC3(dir / "rec.wav", dir / "ref.wav", dir / "out.wav") != 0) {
            state.SkipWithError("echo cancellation failed");
        }
    }
    const double before = meanSquare(dir / "rec.wav", 5 * kRate);
    const double after = meanSquare(dir / "out.wav", 5 * kRate);
    state.counters["erle_dB"] = 10 * std::log10(before / after);
}
BENCHMARK(BM_EchoReturnLossEnhancement)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
