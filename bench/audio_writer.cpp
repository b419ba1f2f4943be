// The microphone writer's input callback on the simulated input unit: a
// 48 kHz two-channel device delivering 512-frame buffers (a 10.7 ms period),
// VELMORA_BENCH_WRITER_CALLBACKS of them (2 x 10^5 by default) on a clock running
// 100 times faster than the wall clock (VELMORA_BENCH_WRITER_CLOCK). Reports the callback's p50, p99 and
// maximum against the buffer period, and how many frames reached the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>
#include <sndfile.h>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "ZevizizIvovivaz/writer/AudioWriter.h"
#include "audio_support.h"

namespace {

using namespace velmora::bench::audio;
using namespace velmora::platform::sim;
namespace writer = velmora::audio::writer;

std::atomic<int> droppedLines{0};
void countDrops(const char* line) {
    if (std::string_view(line).find("dropped") != std::string_view::npos) ++droppedLines;
}

void BM_WriterCallback(benchmark::State& state) {
    const auto callbacks = std::size_t(envNumber("VELMORA_BENCH_WRITER_CALLBACKS", 2e5));
    const double kClock = envNumber("VELMORA_BENCH_WRITER_CLOCK", 100);
    auto& sim = SimulatedAudioSystem::shared();
    sim.reset();
    SimulatedAudioDeviceProfile device;
    device.uid = "BenchMic";
    device.inputChannels = 2;
    device.bufferFrameSize = 512;
    // Table signals, so that the simulated render costs little beside the writer's own work.
    std::vector<float> toneTable(48000), noiseTable(48000);
    for (std::int64_t i = 0; i < 48000; ++i) {
        toneTable[std::size_t(i)] = toneAt(440, 0.3, i);
        noiseTable[std::size_t(i)] = 0.1f * noiseAt(5, i);
    }
    device.signal = SimulatedSignal::fromSamples(toneTable, 48000);
    device.otherChannels = {SimulatedSignal::fromSamples(noiseTable, 48000)};
    sim.plug(device);
    writer::setLogger(&countDrops);
    Scratch dir;
    for (auto _ : state) {
        std::vector<std::int64_t> durations;
        durations.reserve(callbacks + 1024);
        std::mutex lock;
        sim.setAfterCallback([&](std::chrono::nanoseconds d) {
            if (durations.size() < durations.capacity()) durations.push_back(d.count());
        });
        sim.setClockRate(kClock);
        auto w = writer::create(dir / "bench.aiff", "bench.aiff", "BenchMic");
        writer::start(w);
        const double seconds = double(callbacks) * 512 / 48000 / kClock;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        writer::stop(w);
        writer::destroy(w);
        sim.setAfterCallback(nullptr);
        std::sort(durations.begin(), durations.end());
        if (durations.empty()) {
            state.SkipWithError("no callback ran");
            continue;
        }
        auto at = [&](double q) { return double(durations[std::size_t(q * double(durations.size() - 1))]) / 1000.0; };
        state.counters["callbacks"] = double(durations.size());
        state.counters["p50_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = double(durations.back()) / 1000.0;
        state.counters["period_us"] = 512.0 / 48000 * 1e6;
        SF_INFO info{};
        if (SNDFILE* f = sf_open((dir / "bench.aiff").c_str(), SFM_READ, &info)) sf_close(f);
        state.counters["frames_written_share"] = double(info.frames) / (double(durations.size()) * 512);
        state.counters["drop_reports"] = droppedLines.load();
    }
}
BENCHMARK(BM_WriterCallback)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
