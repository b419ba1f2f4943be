// The Learn checklist at a size far beyond today's: 50 categories of 100
// tutorials each, decoded and sorted as a fetch answer is on the backend
// client's delivery thread, from text and from an already parsed answer.
// And what one watchdog poll costs while a permission is missing: the
// full-disk-access chain, denied and granted, and asking a fresh copy of the
// built program for its report.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "Platform/sim/SimulatedPermissionStore.h"
#include "Platform/sim/SimulatedProtectedFiles.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/permissions/PermissionsChecker.h"
#include "VelmoraKit/core/JSON.h"
#include "support/TempDir.h"

namespace {

using namespace velmora;

std::string answerText(int categories, int tutorialsEach) {
    static const char* types[] = {"Basics", "Meetings", "Ask Velmora", "Velmora Dot", "Extras"};
    static const char* ids[] = {"A1", "A2", "A3", "A4", "D1", "D2", "D3", "B1", "B2", "B3", "M1", "M2", "M3", "M4"};
    std::string text = R"({"tutorials": [)";
    for (int c = 0; c < categories; ++c) {
        if (c) text += ",";
        text += R"({"type": ")" + std::string(types[c % 5]) + R"(", "icon": "https://assets.example/icons/)" + std::to_string(c) +
                R"(.png", "description": "What this category teaches", "tutorials": [)";
        for (int t = 0; t < tutorialsEach; ++t) {
            if (t) text += ",";
            text += R"({"id": ")" + std::string(ids[(c + t) % 14]) +
                    R"(", "title": "A tutorial title", "details": "Two sentences of details about what to do and why it helps.", "completed": )" +
                    (t % 3 ? "false" : "true") + R"(, "video": "https://assets.example/videos/)" + std::to_string(t) + R"(.mp4"})";
        }
        text += "]}";
    }
    return text + "]}";
}

void BM_DecodeChecklistFromText(benchmark::State& state) {
    const auto text = answerText(50, 100);
    for (auto _ : state) {
        auto categories = app::LearnVelmoraManager::decodeCategories(JSON::parse(text));
        benchmark::DoNotOptimize(categories);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeChecklistFromText)->Unit(benchmark::kMillisecond);

void BM_DecodeParsedChecklist(benchmark::State& state) {
    const auto answer = JSON::parse(answerText(50, 100));
    for (auto _ : state) {
        auto categories = app::LearnVelmoraManager::decodeCategories(answer);
        benchmark::DoNotOptimize(categories);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}
BENCHMARK(BM_DecodeParsedChecklist)->Unit(benchmark::kMillisecond);

// The simulated desktop's permissions, shared with probe processes.
struct Desktop {
    Desktop() {
        store = platform::sim::SimulatedPermissionStore::install();
        store->shareWithChildProcesses(dir.path() / "permissions.json");
        files = platform::sim::SimulatedProtectedFiles::install();
        app::PermissionsChecker::setProbeExecutable(std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                                    "Velmora" / "velmora");
    }
    test::TempDir dir;
    std::shared_ptr<platform::sim::SimulatedPermissionStore> store;
    std::shared_ptr<platform::sim::SimulatedProtectedFiles> files;
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

void BM_FullDiskAccessChain(benchmark::State& state) {
    auto& d = desktop();
    const bool granted = state.range(0) != 0;
    d.store->set(platform::PrivacyService::fullDiskAccess,
                 granted ? platform::AuthorizationStatus::authorized : platform::AuthorizationStatus::denied);
    std::int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::PermissionsChecker::isFullDiskAccessGranted());
        if (++n % 1024 == 0) d.files->reset(); // the record of accessed paths stays small
    }
    state.SetLabel(granted ? "granted" : "denied");
}
BENCHMARK(BM_FullDiskAccessChain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One child probe: spawn, report through the pipe, parse.
void BM_ChildProbe(benchmark::State& state) {
    auto& d = desktop();
    d.store->set(platform::PrivacyService::screenCapture, platform::AuthorizationStatus::denied);
    for (auto _ : state) {
        auto map = app::PermissionsChecker::probeInChildProcess();
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_ChildProbe)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
