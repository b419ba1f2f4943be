// The dot overlay on the simulated desktop at the rates the user produces:
// a window dragged at 120 Hz (from the move notice to the panel's new origin),
// applications activated every 100 ms (controllers, the manager's queue, shown
// panels), and the Escape tap's cost for every other key the user types.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include "QtBench.h"

#include "Platform/KeyEvents.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedHotKeys.h"
#include "Platform/sim/SimulatedKeyEvents.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/VEApplication.h"
#include "Velmora/dot/VEManager.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;

QApplication& app() { return velmora::bench::application("bench_ui_dot"); }

// A desktop of `count` applications, each with one window; the first is active.
struct Desktop {
    test::TempDir dir;

    explicit Desktop(int count) {
        app();
        platform::sim::SimulatedWindowServer::install();
        platform::sim::SimulatedWorkspace::install();
        platform::sim::SimulatedAccessibility::current();
        platform::sim::SimulatedKeyEvents::install();
        platform::sim::SimulatedHotKeys::install();
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini"));
        Activity::setAnimationsEnabled(false);
        QJsonArray applications;
        for (int i = 0; i < count; ++i) {
            QJsonObject window{{"number", 7000 + i}, {"title", QString("Window %1").arg(i)},
                               {"bounds", QJsonObject{{"x", 100 + i}, {"y", 80}, {"width", 900}, {"height", 650}}}};
            applications.append(QJsonObject{{"bundleIdentifier", QString("com.example.app%1").arg(i)},
                                            {"pid", 6000 + i},
                                            {"name", QString("App %1").arg(i)},
                                            {"active", i == 0},
                                            {"windows", QJsonArray{window}}});
        }
        const QJsonObject scenario{
            {"screens", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}, {"main", true}}}},
            {"applications", applications}};
        (void)platform::sim::SimulatedScenario::shared().load(scenario);
    }
    ~Desktop() {
        test::drainMainQueue();
        VelmoraDefaults::setShared(nullptr);
    }
    static void send(const QJsonObject& event) { (void)platform::sim::SimulatedScenario::shared().apply(event); }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// The window moves at 120 Hz for 5 s; each move's time from the notice to the
// panel's new origin, and the main thread's time spent per move.
void BM_DotFollowsAWindowDraggedAt120Hz(benchmark::State& state) {
    for (auto _ : state) {
        Desktop desktop(1);
        auto controller = VEApplication::make("com.example.app0", 6000, *platform::Workspace::shared()->application(6000), true, {});
        std::shared_ptr<VEWindow> panel;
        test::drainMainQueue([&] { return (panel = controller->window(7000)) && panel->isVisible(); });
        // Subscriptions and the first reposition done.
        const auto appElement = *platform::sim::SimulatedAccessibility::current()->applicationElement(6000);
        test::drainMainQueue([&] { return platform::sim::SimulatedAccessibility::current()->registrationCount(appElement, "AXWindowMoved") > 0; });
        test::drainMainQueue([] { return false; }, std::chrono::milliseconds(50));

        std::vector<double> latencies;
        double mainThreadSeconds = 0;
        const auto period = std::chrono::microseconds(8333);
        auto next = Clock::now();
        for (int i = 0; i < 600; ++i) {
            std::this_thread::sleep_until(next);
            next += period;
            const double x = 100 + (i % 200);
            const QPointF before = panel->frame().topLeft();
            const auto noticed = Clock::now();
            Desktop::send(QJsonObject{{"event", "moveWindow"}, {"window", 7000}, {"x", x}, {"y", 80 + (i % 3)}});
            const auto cpuBefore = std::clock();
            test::drainMainQueue([&] { return panel->frame().topLeft() != before; }, std::chrono::milliseconds(500));
            mainThreadSeconds += double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - noticed).count());
        }
        state.counters["p50_ms"] = percentile(latencies, 0.5);
        state.counters["p95_ms"] = percentile(latencies, 0.95);
        state.counters["cpu_per_move_us"] = mainThreadSeconds / 600 * 1e6;
        controller.reset();
        test::drainMainQueue();
    }
}
BENCHMARK(BM_DotFollowsAWindowDraggedAt120Hz)->Iterations(1)->Unit(benchmark::kSecond);

// 60 applications, one activated every 100 ms for 60 s: the controllers stay
// at most one per application, the manager's queue answers quickly, and no
// second dot is ever listed as shown.
void BM_ApplicationChurn(benchmark::State& state) {
    const int seconds = std::getenv("VELMORA_BENCH_CHURN_SECONDS") ? std::atoi(std::getenv("VELMORA_BENCH_CHURN_SECONDS")) : 60;
    for (auto _ : state) {
        Desktop desktop(60);
        auto manager = VEManager::make();
        const auto violations = [] {
            double n = 0;
            for (const auto& [key, value] : telemetry::Counters::shared().snapshot()) {
                if (key.tag && key.tag->starts_with("dotsArrayViolation:")) n += value;
            }
            return n;
        };
        const double violationsBefore = violations();
        std::vector<double> queueLatencies;
        std::size_t mostControllers = 0;
        const int activations = seconds * 10;
        auto next = Clock::now();
        for (int i = 0; i < activations; ++i) {
            std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(100);
            // A pseudo-random order over the 60 applications.
            const int which = (i * 37 + i / 60) % 60;
            Desktop::send(QJsonObject{{"event", "activate"}, {"bundleIdentifier", QString("com.example.app%1").arg(which)}});
            const auto submitted = Clock::now();
            auto ran = std::make_shared<std::atomic<double>>(-1);
            manager->dQ().async([submitted, ran] {
                ran->store(std::chrono::duration<double, std::milli>(Clock::now() - submitted).count());
            });
            test::drainMainQueue([&] { return ran->load() >= 0; }, std::chrono::milliseconds(90));
            if (ran->load() >= 0) queueLatencies.push_back(ran->load());
            mostControllers = std::max(mostControllers, manager->applications.load().size());
        }
        test::drainMainQueue([] { return false; }, std::chrono::milliseconds(200));
        state.counters["controllers_max"] = double(mostControllers);
        state.counters["controllers_end"] = double(manager->applications.load().size());
        state.counters["dQ_p50_ms"] = percentile(queueLatencies, 0.5);
        state.counters["dQ_p95_ms"] = percentile(queueLatencies, 0.95);
        state.counters["dotsArrayViolations"] = violations() - violationsBefore;
        manager.reset();
        test::drainMainQueue();
    }
}
BENCHMARK(BM_ApplicationChurn)->Iterations(1)->Unit(benchmark::kSecond);

// Every key the user types passes the Escape tap while a card is open.
void BM_EscapeTapOtherKeys(benchmark::State& state) {
    Desktop desktop(1);
    auto model = DotsViewModel::make("com.example.app0", {});
    model->invokedCardState.send(InvokedCardState::card);
    platform::KeyEvent key{platform::kEventKeyDown, 0, 0, platform::EventSourceState::hidSystem};
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            key.keyCode = std::uint16_t(i % 50);
            benchmark::DoNotOptimize(model->handleKeyEvent(platform::kEventKeyDown, key));
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    // Seconds per key (the goal: under a microsecond).
    state.counters["s_per_key"] = benchmark::Counter(double(state.iterations()) * 1000,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EscapeTapOtherKeys)->Iterations(1000);

} // namespace
