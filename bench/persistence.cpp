// Local storage workloads: upload-queue work items written atomically, the
// sorted listing of a full queue folder, emptying a folder through the
// Persister queue, and the base-62 identifiers every record takes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace fs = std::filesystem;
using velmora::Persister;

namespace {

struct ScratchDir {
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void fillFolder(const fs::path& dir, int count) {
    for (int i = 0; i < count; ++i) std::ofstream(dir / (std::to_string(i) + ".json")) << "{}";
}

void signIn() { velmora::AuthRepository::shared().authState.send(velmora::AuthState::signedIn()); }

} // namespace

static void BM_encodeBase62FromBytes_16(benchmark::State& state) {
    const std::vector<std::uint8_t> uuid = {0x3f, 0x2a, 0x91, 0x07, 0xc4, 0x5e, 0x88, 0x1b,
                                            0xa0, 0x6d, 0xf2, 0x39, 0x14, 0xbe, 0x77, 0xd5};
    for (auto _ : state) benchmark::DoNotOptimize(velmora::VelmoraKit::Util::encodeBase62FromBytes(uuid));
}
BENCHMARK(BM_encodeBase62FromBytes_16);

static void BM_generateBase62_12(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(velmora::VelmoraKit::Util::generateBase62(12));
}
BENCHMARK(BM_generateBase62_12);

// Each write is flushed to disk before the rename; the figure is bound by the device.
static void BM_atomicWrite_10KB(benchmark::State& state) {
    ScratchDir dir;
    const std::string item(10 * 1024, 'x');
    int n = 0;
    for (auto _ : state) {
        auto written = velmora::AtomicFile::write(dir.path / (std::to_string(n++ % 64) + ".json"), item);
        if (!written) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(item.size()));
}
BENCHMARK(BM_atomicWrite_10KB)->UseRealTime();

static void BM_persisterWrite_10KB(benchmark::State& state) {
    signIn();
    ScratchDir dir;
    const std::string item(10 * 1024, 'x');
    int n = 0;
    for (auto _ : state) {
        if (!Persister::write(item, dir.path / (std::to_string(n++ % 64) + ".json"))) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(item.size()));
}
BENCHMARK(BM_persisterWrite_10KB)->UseRealTime();

static void BM_sortedListing(benchmark::State& state) {
    ScratchDir dir;
    fillFolder(dir.path, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Persister::getDirectoryContents(dir.path, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_sortedListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_removeDirectoryContents(benchmark::State& state) {
    signIn();
    ScratchDir dir;
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fillFolder(dir.path, count);
        state.ResumeTiming();
        Persister::removeDirectoryContents(dir.path);
        Persister::persisterQueue()->syncBarrier([] {});
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_removeDirectoryContents)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
