// The file-system monitor's dispatcher and the file event streams behind it.
//
// BM_MonitorDispatch/<batch>: batches of changes handed to the dispatcher with
// four registered folders (the home folder, two folders below it, a saved-state
// folder), a quarter of the changes excluded or hidden. 10,000 changes in all
// per round, in batches of 100, 1,000 or 10,000: the time per change must not
// grow with the batch.
// BM_RealFileChanges: 1,000 files created in a watched folder of a temporary
// home; the time until the monitor has delivered all of them (streams gather
// changes for 0.1 s here).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/FileEvents.h"
#include "Zudevoz/sensors/FilesystemMonitor.h"
#include "support/FixtureDatabase.h"

using namespace zudevoz;
namespace fs = std::filesystem;
using velmora::platform::FileEvent;

namespace {

// Streams that watch nothing: the dispatcher alone is measured.
class NoStreams final : public velmora::platform::FileEvents {
    struct Stream final : velmora::platform::FileEventStream {
        void stop() override {}
    };

public:
    std::shared_ptr<velmora::platform::FileEventStream> createStream(const fs::path&, double, std::uint32_t, Descend, Callback) override {
        return std::make_shared<Stream>();
    }
};

void BM_MonitorDispatch(benchmark::State& state) {
    velmora::test::SimulatedHome home;
    velmora::platform::FileEvents::install(std::make_shared<NoStreams>());
    FilesystemMonitor::resetForTesting();
    std::atomic<std::uint64_t> delivered{0};
    auto count = [&](std::uint64_t, const std::string&, const std::string&) { delivered.fetch_add(1, std::memory_order_relaxed); };
    {
        FilesystemMonitor monitor;
        for (const char* folder : {"", "Documents", "Projects/velmora", "Library/Saved Application State/com.apple.dt.Xcode.savedState"})
            monitor.addEventStream(folder, count);

        const auto h = home.path().string();
        const std::string places[] = {h + "/Documents/report ", h + "/Projects/velmora/src/file", h + "/Desktop/shot",
                                      h + "/Library/Saved Application State/com.apple.dt.Xcode.savedState/window_",
                                      h + "/Library/Caches/cache", h + "/.config/app/setting", h + "/Downloads/file", h + "/Documents/draft"};
        const auto batch = static_cast<std::size_t>(state.range(0));
        std::vector<std::vector<FileEvent>> batches(10000 / batch);
        std::uint64_t id = 0;
        for (auto& b : batches) {
            for (std::size_t i = 0; i < batch; ++i, ++id) b.push_back({places[id % 8] + std::to_string(id), 0x100 | 0x10000, id});
        }
        for (auto _ : state) {
            for (const auto& b : batches) FilesystemMonitor::handleEvents(b);
        }
        state.SetItemsProcessed(state.iterations() * 10000);
        state.counters["delivered_per_round"] = static_cast<double>(delivered.load()) / static_cast<double>(state.iterations());
        state.counters["ns_per_change"] =
            benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    FilesystemMonitor::resetForTesting();
    velmora::platform::FileEvents::install(nullptr);
}
BENCHMARK(BM_MonitorDispatch)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RealFileChanges(benchmark::State& state) {
    velmora::test::SimulatedHome home;
    fs::create_directories(home / "Documents");
    FilesystemMonitor::latency = 0.1;
    FilesystemMonitor::resetForTesting();
    std::atomic<int> delivered{0};
    int round = 0;
    {
        FilesystemMonitor monitor;
        monitor.addEventStream("", [&](std::uint64_t, const std::string&, const std::string&) { delivered.fetch_add(1); });
        for (auto _ : state) {
            const auto folder = home / "Documents" / std::to_string(round++);
            fs::create_directories(folder);
            delivered = 0;
            for (int i = 0; i < 1000; ++i) std::ofstream(folder / ("file" + std::to_string(i) + ".txt")) << "x";
            // The folder itself and its 1,000 files.
            while (delivered.load() < 1001) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetItemsProcessed(state.iterations() * 1000);
    }
    FilesystemMonitor::resetForTesting();
    FilesystemMonitor::latency = 1.0;
}
BENCHMARK(BM_RealFileChanges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
