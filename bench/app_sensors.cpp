// Each application's own sensor over its fixture window (tests/fixtures/sensors),
// as the capture engine runs it: a new sensor per extraction.
//
// BM_AppSensor/<application>: the time of one extraction and the elements it
// reads (distinct elements whose attributes were read, and attribute reads).
// BM_AppSensorSlowApplication/<application>: the same with every call into the
// application taking 100 µs, the way a busy application answers; the time then
// follows the reads.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "Platform/sim/SimulatedScenario.h"
#include "VisitCounting.h"
#include "Zudevoz/sensors/AppSensors.h"
#include "Zudevoz/sensors/ContactsSensor.h"

using namespace zudevoz;

namespace {

struct Application {
    const char* fixture;
    std::int32_t pid;
    const char* bundleId;
};

constexpr Application applications[] = {
    {"notion", 5100, "notion.id"},
    {"word", 5200, "com.microsoft.Word"},
    {"excel", 5300, "com.microsoft.Excel"},
    {"powerpoint", 5400, "com.microsoft.Powerpoint"},
    {"pages", 5500, "com.apple.iWork.Pages"},
    {"numbers", 5600, "com.apple.iWork.Numbers"},
    {"keynote", 5700, "com.apple.iWork.Keynote"},
    {"notes", 5800, "com.apple.Notes"},
    {"vscode", 5900, "com.microsoft.VSCode"},
    {"contacts", 6000, "com.apple.AddressBook"},
};

std::unique_ptr<TolvaneSensor> sensorFor(const Application& app) {
    // Contacts has no row in the capture engine's table; its sensor is made directly.
    if (std::string(app.bundleId) == ContactsSensor::bundleIdentifier) return std::make_unique<ContactsSensor>();
    return appSensor(app.bundleId);
}

void run(benchmark::State& state, const Application& app, std::chrono::microseconds latency) {
    auto& scenario = velmora::platform::sim::SimulatedScenario::shared();
    scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "sensors" / (std::string(app.fixture) + ".json"));
    auto sim = bench::SimulatedAccessibility::current();
    sim->setLatency(app.pid, latency);
    const AXElement window(*scenario.element(std::string(app.fixture) + ".window"));
    auto counting = std::make_shared<bench::VisitCounting>(sim);
    velmora::platform::Accessibility::install(counting);

    std::size_t elements = 0;
    std::uint64_t reads = 0;
    bool made = false;
    for (auto _ : state) {
        counting->clear();
        const auto before = sim->attributeReads();
        auto sensor = sensorFor(app);
        made = sensor->generateDOR(window, 1).isSuccess();
        reads = sim->attributeReads() - before;
        elements = counting->visited();
    }
    state.counters["elements_read"] = static_cast<double>(elements);
    state.counters["attribute_reads"] = static_cast<double>(reads);
    state.counters["record"] = made ? 1 : 0;
    velmora::platform::Accessibility::install(sim);
    sim->setLatency(app.pid, std::chrono::microseconds(0));
}

void registerAll() {
    for (const auto& app : applications) {
        benchmark::RegisterBenchmark((std::string("BM_AppSensor/") + app.fixture).c_str(),
                                     [app](benchmark::State& s) { run(s, app, std::chrono::microseconds(0)); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_AppSensorSlowApplication/") + app.fixture).c_str(),
                                     [app](benchmark::State& s) { run(s, app, std::chrono::microseconds(100)); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20)
            ->UseRealTime();
    }
}

const bool registered = (registerAll(), true);

} // namespace
