// The log's two costs: a message that no filter lets through (must build
// nothing), and lines appended to the log file per second from 1 and 8
// threads, beside spdlog's file sink flushing every line (the same
// durability: every line handed to the kernel before the call returns).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Config.h"

#ifdef VELMORA_BENCH_HAVE_SPDLOG
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

const std::string payload = "uploaded snapshot 3f9a2c of 48213 bytes to the queue";

std::filesystem::path benchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

void configureLog(const std::string& level) {
    const auto dir = benchDir();
    std::ofstream(dir / "config.yaml") << "logging:\n  level: " << level << "\n  path: " << dir.string()
                                       << "\n  name: velmora\n";
    velmora::platform::Bundle::setResourcesDirectory(dir);
    velmora::Config::resetForTesting();
    velmora::Log::configure();
}

void BM_DisabledLazyDebug(benchmark::State& state) {
    configureLog("error");
    int built = 0;
    for (auto _ : state) {
        velmora::Log::debug([&] {
            ++built;
            return payload + std::to_string(built);
        });
        benchmark::ClobberMemory();
    }
    if (built != 0) state.SkipWithError("disabled message was built");
}
BENCHMARK(BM_DisabledLazyDebug);

void BM_VelmoraLogFile(benchmark::State& state) {
    if (state.thread_index() == 0) configureLog("info");
    for (auto _ : state) velmora::Log::info(payload);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VelmoraLogFile)->Threads(1)->Threads(8)->UseRealTime();

#ifdef VELMORA_BENCH_HAVE_SPDLOG
std::shared_ptr<spdlog::logger> spdlogFile() {
    static const auto logger = [] {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((benchDir() / "spdlog.log").string());
        auto l = std::make_shared<spdlog::logger>("velmora", sink);
        // The same line shape as ours.
        l->set_pattern("%Y-%m-%d %H:%M:%S %5!l %n[%P:%t] Bench: %v");
        l->flush_on(spdlog::level::info);
        return l;
    }();
    return logger;
}

void BM_SpdlogFile(benchmark::State& state) {
    auto logger = spdlogFile();
    for (auto _ : state) logger->info(payload);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpdlogFile)->Threads(1)->Threads(8)->UseRealTime();
#endif

} // namespace
