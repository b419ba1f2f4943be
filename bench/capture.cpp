// Capture's extraction paths on the simulated desktop.
//
// BM_GenericSensorLargeTree: the generic sensor over a window of 50,000
// elements (fan-out 10), every attribute read costing 1 ms. Reports the
// elements visited, the wall time (the walk's bound is 2 s) and the peak
// resident memory.
//
// BM_FrontmostSwitches: the user switches between the three applications of
// the desktop fixture; each switch runs the whole frontmost extraction
// (generic sensor, registry, frontmost record). Reports switches per second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "Platform/sim/SimulatedAccessibility.h"
#include "VisitCounting.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/sensors/GenericSensor.h"

using namespace zudevoz;
using velmora::platform::AccessibilityElement;
using velmora::platform::AXValue;
using velmora::platform::sim::SimulatedAccessibility;
using Clock = std::chrono::steady_clock;

namespace {

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

void BM_GenericSensorLargeTree(benchmark::State& state) {
    constexpr int treeSize = 50000;
    constexpr std::int32_t pid = 4900;
    auto& scenario = velmora::platform::sim::SimulatedScenario::shared();
    scenario.load(QJsonDocument::fromJson(R"({"applications": [{"bundleIdentifier": "org.example.big", "pid": 4900, "name": "Big",
        "windows": [{"number": 4900, "title": "Large document", "element": {"ref": "big.window"}}]}]})").object());
    auto sim = SimulatedAccessibility::current();
    const auto window = *scenario.element("big.window");
    int made = 1;
    std::vector<AccessibilityElement> level{window};
    while (made < treeSize) {
        std::vector<AccessibilityElement> next;
        for (const auto& parent : level) {
            for (int i = 0; i < 10 && made < treeSize; ++i, ++made) {
                next.push_back(sim->addElement(parent, {{"AXRole", made % 4 ? "AXStaticText" : "AXGroup"},
                                                        {"AXValue", "paragraph " + std::to_string(made)}}));
            }
            if (made >= treeSize) break;
        }
        level = std::move(next);
    }
    sim->setLatency(pid, std::chrono::milliseconds(1));
    auto counting = std::make_shared<bench::VisitCounting>(sim);
    velmora::platform::Accessibility::install(counting);

    std::size_t visited = 0, textBytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        counting->clear();
        const auto start = Clock::now();
        GenericSensor sensor("org.example.big");
        auto dor = sensor.generateDOR(AXElement(window), 4900).dor();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        visited = counting->visited();
        textBytes = dor ? dor->data["extracted"].stringValue().size() : 0;
    }
    state.counters["elements_visited"] = static_cast<double>(visited);
    state.counters["wall_s"] = seconds;
    state.counters["bound_s"] = 2.0;
    state.counters["text_bytes"] = static_cast<double>(textBytes);
    state.counters["peak_rss_kib"] = static_cast<double>(peakResidentKiB());
    velmora::platform::Accessibility::install(sim);
}
BENCHMARK(BM_GenericSensorLargeTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FrontmostSwitches(benchmark::State& state) {
    auto& scenario = velmora::platform::sim::SimulatedScenario::shared();
    scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "desktop.json");
    const char* apps[] = {"com.apple.mail", "com.apple.Safari", "com.tinyspeck.slackmacgap"};
    std::size_t i = 0;
    std::int64_t made = 0;
    for (auto _ : state) {
        const auto event = std::string(R"({"event": "activate", "bundleIdentifier": ")") + apps[i++ % 3] + "\"}";
        scenario.apply(QJsonDocument::fromJson(QByteArray::fromStdString(event)).object());
        if (Zudevoz::shared().updateFrontmostDOR()) ++made;
    }
    DORManager::waitUntilIdle();
    state.counters["switches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["records_made"] = static_cast<double>(made);
    state.counters["peak_rss_kib"] = static_cast<double>(peakResidentKiB());
}
BENCHMARK(BM_FrontmostSwitches)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
