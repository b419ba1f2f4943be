// Meeting detection and the recording's proposed name at the sizes a user
// produces: Zoom with 10 windows of 300-element trees and no meeting title,
// checked once and in bursts of 100 accessibility notifications (every
// notification queues one check; the main thread only queues), the new
// Teams' debounced burst over the same windows, and the name proposal read
// from an event log that has taken 10,000 events.
//
// Counters: `reads` is the accessibility attribute reads of one check (the
// search limits bound it: at most 100 elements visited per window);
// `main_us` is what the main thread spent delivering the burst; a burst's
// time runs until its last check ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include "QtBench.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/dot/VETeamsNewApplication.h"
#include "Velmora/dot/VEZoomApplication.h"
#include "Velmora/meetings/RecordingSession.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/core/Logger.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Events.h"
#include "support/CaptureEnvironment.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using SteadyClock = std::chrono::steady_clock;

constexpr int windowCount = 10;
constexpr int elementsPerWindow = 300;
constexpr int burst = 100;

// One window's tree: 30 groups of 9 texts and buttons under the window, 300 elements in all.
QJsonObject windowTree(const QString& app, int window) {
    QJsonArray groups;
    for (int g = 0; g < 29; ++g) {
        QJsonArray leaves;
        for (int i = 0; i < 9; ++i) {
            leaves.append(i % 3 ? QJsonObject{{"role", "AXStaticText"}, {"value", QString("line %1.%2").arg(g).arg(i)}}
                                : QJsonObject{{"role", "AXButton"}, {"description", QString("Action %1").arg(i)}});
        }
        groups.append(QJsonObject{{"role", "AXGroup"}, {"children", leaves}});
    }
    return QJsonObject{{"ref", QString("%1.w%2").arg(app).arg(window)}, {"children", groups}};
}

QJsonObject application(const QString& bundle, int pid, const QString& name, const QString& shortName, const QString& title, int firstNumber) {
    QJsonArray windows;
    for (int w = 0; w < windowCount; ++w) {
        windows.append(QJsonObject{{"number", firstNumber + w},
                                   {"title", QString("%1 %2").arg(title).arg(w)},
                                   {"bounds", QJsonObject{{"x", 100 + 10 * w}, {"y", 80}, {"width", 900}, {"height", 600}}},
                                   {"element", windowTree(shortName, w)}});
    }
    return QJsonObject{{"bundleIdentifier", bundle}, {"pid", pid}, {"name", name}, {"windows", windows}};
}

// Zoom and Teams, each with its 10 windows; the detectors count the elements they read.
struct Desktop {
    test::TempDir dir;
    std::shared_ptr<platform::sim::SimulatedAccessibility> sim;
    std::shared_ptr<platform::sim::SimulatedClock> clock = std::make_shared<platform::sim::SimulatedClock>();
    std::shared_ptr<VEZoomApplication> zoom;
    std::shared_ptr<VETeamsNewApplication> teams;

    Desktop() {
        velmora::bench::application("bench_meetings");
        QStandardPaths::setTestModeEnabled(true);
        platform::sim::SimulatedWindowServer::install();
        platform::sim::SimulatedWorkspace::install();
        sim = platform::sim::SimulatedAccessibility::install();
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini"));
        Activity::setAnimationsEnabled(false);
        platform::Clock::install(clock); // follows the machine's time until Teams' burst freezes it
        const QJsonObject scenario{
            {"screens", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}, {"main", true}}}},
            {"applications", QJsonArray{application("us.zoom.xos", 4242, "zoom.us", "zoom", "Zoom Workplace", 4300),
                                        application("com.microsoft.teams2", 4343, "Microsoft Teams", "teams", "Chat | Microsoft Teams", 4400)}}};
        if (auto loaded = platform::sim::SimulatedScenario::shared().load(scenario); !loaded) std::abort();
        zoom = detector<VEZoomApplication>("us.zoom.xos");
        teams = detector<VETeamsNewApplication>("com.microsoft.teams2");
        settle(zoom->zoomAppQ());
        settle(teams->teamsAppQ());
        subscribe("us.zoom.xos", "zoom.w0", [this] { return zoomNotifications() > 0; });
    }

    template <class T> static std::shared_ptr<T> detector(const std::string& bundle) {
        const auto running = platform::Workspace::shared()->firstApplication(bundle);
        if (!running) std::abort();
        auto made = std::dynamic_pointer_cast<T>(VEApplication::make(bundle, running->processIdentifier, *running, true, {}));
        if (!made) std::abort();
        return made;
    }
    static void settle(DispatchQueue& queue) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        queue.async([done] { done->store(true); });
        test::drainMainQueue([&] { return done->load(); });
    }
    static void send(const QJsonObject& event) { (void)platform::sim::SimulatedScenario::shared().apply(event); }
    static QJsonObject notify(const char* ref) {
        return QJsonObject{{"event", "notify"}, {"ref", ref}, {"notification", "AXTitleChanged"}};
    }
    // The application in front, its observer reached: a notification gets through.
    void subscribe(const char* bundle, const char* ref, const std::function<bool()>& through) {
        send(QJsonObject{{"event", "activate"}, {"bundleIdentifier", bundle}});
        for (int i = 0; i < 200 && !through(); ++i) {
            send(notify(ref));
            test::drainMainQueue(through, std::chrono::milliseconds(50));
        }
        if (!through()) std::abort();
    }
    static double zoomNotifications() {
        double total = 0;
        for (const auto& [key, value] : telemetry::Counters::shared().snapshot()) {
            if (key.counter == telemetry::Counter::zoom_ax_events) total += value;
        }
        return total;
    }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

void BM_ZoomCheck(benchmark::State& state) {
    auto& d = desktop();
    d.sim->setLatency(4242, std::chrono::microseconds(state.range(0)));
    std::uint64_t reads = 0;
    for (auto _ : state) {
        const auto before = d.sim->attributeReads();
        d.zoom->checkMeeting();
        Desktop::settle(d.zoom->zoomAppQ());
        reads = d.sim->attributeReads() - before;
    }
    d.sim->setLatency(4242, std::chrono::microseconds(0));
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["in_meeting"] = d.zoom->isInMeeting() ? 1 : 0;
}
// Argument: the simulated cost of one accessibility call, in microseconds.
BENCHMARK(BM_ZoomCheck)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomBurst(benchmark::State& state) {
    auto& d = desktop();
    d.sim->setLatency(4242, std::chrono::microseconds(state.range(0)));
    double mainMicros = 0, delivered = 0;
    for (auto _ : state) {
        const double before = Desktop::zoomNotifications();
        const auto start = SteadyClock::now();
        for (int i = 0; i < burst; ++i) Desktop::send(Desktop::notify("zoom.w0"));
        test::drainMainQueue([&] { return Desktop::zoomNotifications() >= before + burst; }, std::chrono::seconds(30));
        mainMicros = std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
        Desktop::settle(d.zoom->zoomAppQ());
        delivered = Desktop::zoomNotifications() - before;
    }
    d.sim->setLatency(4242, std::chrono::microseconds(0));
    state.counters["main_us"] = mainMicros;
    state.counters["checks"] = delivered;
}
BENCHMARK(BM_ZoomBurst)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same burst to Teams: one check half a second (of the platform clock) after the last.
void BM_TeamsBurst(benchmark::State& state) {
    auto& d = desktop();
    static bool subscribed = false;
    if (!subscribed) {
        d.clock->freeze();
        Logger::shared().keepEveryMessageForTesting();
        auto fired = [] {
            for (const auto& m : Logger::shared().everyMessageForTesting())
                if (m == "notification titleChanged fired") return true;
            return false;
        };
        d.subscribe("com.microsoft.teams2", "teams.w0", fired);
        Logger::shared().resetForTesting();
        d.clock->advance(1);
        Desktop::settle(d.teams->teamsAppQ());
        subscribed = true;
    }
    d.sim->setLatency(4343, std::chrono::microseconds(state.range(0)));
    double mainMicros = 0;
    std::uint64_t reads = 0;
    for (auto _ : state) {
        const auto before = d.sim->attributeReads();
        const auto start = SteadyClock::now();
        for (int i = 0; i < burst; ++i) Desktop::send(Desktop::notify("teams.w0"));
        test::drainMainQueue();
        mainMicros = std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
        d.clock->advance(VETeamsNewApplication::checkMeetingAXObserverDelay);
        test::drainMainQueue();
        Desktop::settle(d.teams->teamsAppQ());
        reads = d.sim->attributeReads() - before;
    }
    d.sim->setLatency(4343, std::chrono::microseconds(0));
    state.counters["main_us"] = mainMicros;
    state.counters["reads"] = static_cast<double>(reads);
}
BENCHMARK(BM_TeamsBurst)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 events, the last five switches all away from a calendar with no
// invitation closed in the five events before each: every lookup is made.
void BM_CalendarInviteTitle(benchmark::State& state) {
    velmora::bench::application("bench_meetings");
    QStandardPaths::setTestModeEnabled(true);
    using zudevoz::Event;
    using Kind = Event::Name::Kind;
    // Signed out: the events are only logged, never handed to the upload queue.
    // Kept for the process: its queues may still run when the benchmark ends.
    static auto* capture = new zudevoz::test::CaptureEnvironment(std::nullopt, false);
    (void)capture;
    zudevoz::DORManager::resetForTesting();
    auto calendar = zudevoz::DOR::make("Calendar", zudevoz::DOR::DORType::web, "com.google.Chrome", 7001, JSON::makeDictionary({}),
                                       QUrl("https://calendar.google.com/calendar/r/week"), zudevoz::Sensor::generic, std::nullopt,
                                       std::nullopt, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
    zudevoz::DORManager::process(calendar);
    zudevoz::DORManager::waitUntilIdle();
    const auto fromCalendar = JSON::makeDictionary({{"fromDor", JSON(calendar->id)}});
    for (int i = 0; i < 10000; ++i) {
        if (i % 4 == 0) zudevoz::Events::create({Kind::itemSwitch, std::nullopt}, Event::Sensor::calendarInvite, fromCalendar);
        else zudevoz::Events::create({Kind::captureStart, std::nullopt}, Event::Sensor::zudevozSensor, JSON::makeDictionary({}));
    }
    zudevoz::Events::waitUntilIdle();
    bool found = false;
    for (auto _ : state) {
        auto title = RecordingSession::calendarInviteTitle();
        found = title.has_value();
        benchmark::DoNotOptimize(title);
    }
    state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_CalendarInviteTitle)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    // The detectors' and the event log's queues run until the process ends:
    // leave without tearing the statics down under them.
    std::_Exit(0);
}
