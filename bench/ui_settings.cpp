// The settings at the sizes they meet: a block list of 5,000 items sorted
// into its sections and painted; the six pages switched through in turn,
// with the time to each page's first paint; and the preferences page with
// 200 hidden applications counting down, as main-thread time per second.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QUrl>
#include <benchmark/benchmark.h>

#include "QtBench.h"

#include "Platform/sim/SimulatedClock.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/settings/SettingsBlocklistView.h"
#include "Velmora/settings/SettingsPreferencesView.h"
#include "Velmora/settings/SettingsView.h"
#include "support/CaptureEnvironment.h"
#include "support/MainQueue.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;

QApplication& app() { return velmora::bench::application("bench_ui_settings"); }

std::vector<QUrl> blockedURLs(int count) {
    std::vector<QUrl> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        switch (i % 3) {
        case 0: out.emplace_back(QString("https://site%1.example/page").arg(i)); break;
        case 1: out.emplace_back(QString("file:///home/ada/doc%1.txt").arg(i)); break;
        default: out.emplace_back(QString("com.example.app%1").arg(i)); break;
        }
    }
    return out;
}

// Sorting 5,000 items into sections, then the page's first paint (goal < 50 ms).
void BM_BlockListOf5000SortedAndPainted(benchmark::State& state) {
    app();
    zudevoz::test::CaptureEnvironment env;
    const auto urls = blockedURLs(5000);
    for (auto _ : state) {
        auto model = std::make_shared<SettingsBlocklistViewModel>();
        model->sortIntoSections(urls);
        SettingsBlocklistView view(model);
        view.resize(760, 640);
        const QPixmap frame = view.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_BlockListOf5000SortedAndPainted)->Unit(benchmark::kMillisecond)->Iterations(5);

// The six pages in turn, 100 times: the time from choosing a page to its first paint (goal < 16 ms).
void BM_SwitchingThroughTheSixPages(benchmark::State& state) {
    app();
    zudevoz::test::CaptureEnvironment env;
    auto model = std::make_shared<SettingsViewModel>();
    SettingsView view(model);
    view.resize(1000, 700);
    view.show();
    double worst = 0;
    double total = 0;
    int paints = 0;
    for (auto _ : state) {
        for (int round = 0; round < 100; ++round) {
            for (auto page : allSettingsPages) {
                const auto start = Clock::now();
                model->currentPage.send(page);
                const QPixmap frame = view.grab();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                benchmark::DoNotOptimize(frame.cacheKey());
                worst = std::max(worst, ms);
                total += ms;
                ++paints;
                test::drainMainQueue();
            }
        }
    }
    state.counters["mean_ms"] = total / std::max(1, paints);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_SwitchingThroughTheSixPages)->Unit(benchmark::kMillisecond)->Iterations(1);

// 200 hidden applications, one row hovered: main-thread time per simulated second (goal < 2 ms).
void BM_HiddenAppsCountingDown(benchmark::State& state) {
    app();
    zudevoz::test::CaptureEnvironment env;
    auto clock = platform::sim::SimulatedClock::current();
    clock->freeze();
    SettingsManager::TurnedOffApplications apps;
    for (int i = 0; i < 200; ++i) {
        apps["com.example.app" + std::to_string(i)] = VETurnOffSelected{VETurnOff::until_tomorrow, clockNow()}.encode();
    }
    SettingsManager::shared().setVeTurnedOffApplications(apps);
    SettingsPreferencesView view(PreferencesViewModel::make(), PreferencesViewModel::Section::vmEverywhere);
    view.resize(760, 640);
    view.show();
    test::drainMainQueue();
    const auto cells = view.turnedOffCells();
    if (!cells.empty()) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(cells.front(), &enter);
    }
    for (auto _ : state) {
        clock->advance(1);
        test::drainMainQueue();
    }
    clock->resume();
}
BENCHMARK(BM_HiddenAppsCountingDown)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
