// The event log under load: 10,000 `create` calls per second with two
// subscribers for 10 s. Reports the resident memory before and after (the
// log keeps at most 40 events and the upload buffer fewer than 10) and checks
// that the batches handed to the upload queue keep the order of creation.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <thread>

#include "VelmoraKit/system/System.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/events/Events.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/UploadQueueAccess.h"
#include "support/CaptureEnvironment.h"

using namespace zudevoz;
using velmora::JSON;
using Kind = Event::Name::Kind;

namespace {

std::unique_ptr<test::CaptureEnvironment> gEnv;

void create(int i) {
    if (i % 2) Events::create({Kind::captureStart}, Event::Sensor::zudevozSensor, JSON::makeDictionary({}));
    else Events::create({Kind::applicationSwitch, "d"}, Event::Sensor::windowSystem, JSON::makeDictionary({{"fromApp", "a"}, {"toApp", "b"}}));
}

// 10,000 calls a second for `seconds`; capture is paused so handed-on
// batches are not kept by the queue, and only the log's own memory is measured.
void BM_CreateAtTenThousandPerSecond(benchmark::State& state) {
    if (!gEnv) gEnv = std::make_unique<test::CaptureEnvironment>();
    std::atomic<long> delivered{0};
    auto a = Events::publisher().sink([&](const std::shared_ptr<Event>&) { ++delivered; });
    auto b = Events::publisher().sink([&](const std::shared_ptr<Event>& e) { benchmark::DoNotOptimize(e->id); });
    Zudevoz::shared().setPaused(true);
    const double seconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        const auto before = velmora::System::reportMemoryUsed().value_or(0);
        const auto start = std::chrono::steady_clock::now();
        long made = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            const auto due = static_cast<long>(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 10000);
            for (; made < due; ++made) create(static_cast<int>(made));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        Events::waitUntilIdle();
        const auto after = velmora::System::reportMemoryUsed().value_or(0);
        state.counters["created"] = static_cast<double>(made);
        state.counters["delivered"] = static_cast<double>(delivered.load());
        state.counters["rss_before_MiB"] = static_cast<double>(before) / (1 << 20);
        state.counters["rss_after_MiB"] = static_cast<double>(after) / (1 << 20);
    }
    Zudevoz::shared().setPaused(false);
}
BENCHMARK(BM_CreateAtTenThousandPerSecond)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Events handed to the queue one at a time, ids increasing. Nothing uploads
// here (the runner is held), so they join the waiting batch up to its cap.
void BM_BatchesLeaveInOrder(benchmark::State& state) {
    if (!gEnv) gEnv = std::make_unique<test::CaptureEnvironment>();
    test::UploadQueueAccess::startHeld();
    for (auto _ : state) {
        for (int i = 0; i < 2000; ++i) create(i);
        Events::waitUntilIdle();
    }
    std::int64_t last = -1;
    bool ordered = true;
    std::size_t total = 0;
    for (auto& item : UploadQueue::shared().todo())
        if (auto e = std::dynamic_pointer_cast<EventWorkItem>(item))
            for (auto& ev : e->item) {
                ordered = ordered && ev->id > last;
                last = ev->id;
                ++total;
            }
    state.counters["uploaded_events"] = static_cast<double>(total);
    state.counters["in_order"] = ordered ? 1 : 0;
    state.counters["multiple_of_ten"] = total % 10 == 0 ? 1 : 0;
}
BENCHMARK(BM_BatchesLeaveInOrder)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gEnv.reset();
    return 0;
}
