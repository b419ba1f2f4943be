// The microphone monitor's line processing: the audio daemon's log output fed
// through the reader's output handler in 4 KB chunks that split lines, with 1%
// of the lines being power assertions of an application's input device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedSystemLog.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/system/LogStream.h"

using namespace velmora;
using namespace velmora::platform::sim;

namespace {

constexpr int kLines = 10'000;

struct Feed {
    std::shared_ptr<SimulatedLogStreamProcess> process;
    std::vector<std::string> chunks;
};

Feed& feed() {
    static Feed f = [] {
        Feed out;
        SimulatedWorkspace::install()->setRunningApplications({{4242, "us.zoom.xos", "zoom.us"}});
        SimulatedAudioSystem::shared().setInputDevices({{"BuiltInMicrophoneDevice", "Microphone"}});
        LogStream::shared()->listen();
        out.process = SimulatedSystemLog::shared().waitForLaunch(1, std::chrono::seconds(20));
        std::string text;
        for (int i = 0; i < kLines; ++i) {
            text += "2026-12-13 10:00:00.123456+0100 0x1a2b     Default     0x0      123    0    coreaudiod: ";
            if (i % 100 == 0) {
                text += std::string("(CoreAudio) HALB_PowerAssertion::") + (i % 200 == 0 ? "Take" : "Release") +
                        ": 0x600 with name: 'com.apple.audio.BuiltInMicrophoneDevice.context.preventuseridlesleep' "
                        "on behalf of 4242\n";
            } else {
                text += "(CoreAudio) [com.apple.coreaudio:AMCP] HALS_IOContext_Legacy_Impl::IOWorkLoop: context 321 "
                        "received an out of order message (got 44 want: 1)\n";
            }
        }
        for (std::size_t at = 0; at < text.size(); at += 4096) out.chunks.push_back(text.substr(at, 4096));
        return out;
    }();
    return f;
}

void BM_LogStreamLines(benchmark::State& state) {
    auto& f = feed();
    if (!f.process) {
        state.SkipWithError("the reader did not start");
        return;
    }
    for (auto _ : state) {
        for (const auto& chunk : f.chunks) f.process->emitOutput(chunk);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LogStreamLines)->Unit(benchmark::kMillisecond);

} // namespace
