// The finishing pipeline on a long recording (VELMORA_BENCH_PIPELINE_MINUTES,
// 120 by default) cut into 1 or 3 segments: microphone 24-bit mono AIFF and
// application 32-bit stereo AIFF at 48 kHz. Reports wall time and the peak
// resident set while the pipeline runs (the input files are made beforehand).
#include <benchmark/benchmark.h>

#include "ZevizizIvovivaz/FinishingPipeline.h"
#include "audio_support.h"

namespace {

using namespace velmora::bench::audio;
using velmora::audio::RecordingFiles;
constexpr int kRate = 48000;

class Quiet final : public velmora::audio::LoggerProtocol {
public:
    void info(const std::string&) override {}
    void error(const std::string& m) override { last = m; }
    void debug(const std::string&) override {}
    void warn(const std::string&) override {}
    std::string last;
};

float app(std::int64_t i) { return 0.15f * noiseAt(3, i) + toneAt(300, 0.1, i); }
float mic(std::int64_t i) { return toneAt(520, 0.2, i) + (i >= 1920 ? 0.5f * app(i - 1920) : 0.0f); }

void BM_FinishingPipeline(benchmark::State& state) {
    const int segments = int(state.range(0));
    const auto total = std::int64_t(envNumber("VELMORA_BENCH_PIPELINE_MINUTES", 120) * 60 * kRate);
    Scratch dir;
    RecordingFiles files;
    std::int64_t offset = 0;
    for (int s = 0; s < segments; ++s) {
        const auto frames = total / segments + (s == segments - 1 ? total % segments : 0);
        const auto n = std::to_string(s);
        files.input.push_back(dir / ("rec-input_" + n + ".aiff"));
        files.app.push_back(dir / ("rec-app_" + n + ".aiff"));
        writeSound(files.input.back(), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, frames,
                   [offset](int, std::int64_t i) { return mic(offset + i); });
        writeSound(files.app.back(), SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 2, frames,
                   [offset](int, std::int64_t i) { return app(offset + i); });
        offset += frames;
    }
    Quiet log;
    for (auto _ : state) {
        RssSampler rss;
        const velmora::audio::PipelinePaths paths{dir / "", "rec", dir / "rec-merged.wav", dir / "rec.aac"};
        auto done = velmora::audio::runFinishingPipeline(paths, files, log);
        rss.stop();
        if (!done) state.SkipWithError(log.last.c_str());
        state.counters["peak_rss_MiB"] = rss.peak();
        state.counters["rss_growth_MiB"] = rss.peak() - rss.start();
        state.counters["minutes"] = double(total) / kRate / 60;
        state.counters["aac_MiB"] = double(std::filesystem::file_size(dir / "rec.aac")) / (1 << 20);
    }
}
BENCHMARK(BM_FinishingPipeline)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
