// The upload queue against the fake backend on loopback:
// - event batches of ten, handed over as the event log does while the queue
//   runs, until every one is uploaded: work items and events per second, and
//   bytes written to queue files per event (it must not grow with the count);
// - a queue folder of 10,000 batch files left by an earlier run: the time to
//   read it back and upload it, and the time to read every file back alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <unistd.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <chrono>

#include "Platform/sim/SimulatedClock.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/UploadFixtures.h"

using namespace zudevoz;
using Route = velmora::test::UploadBackend::Route;

namespace {

std::unique_ptr<test::UploadEnvironment> gEnv;

test::UploadEnvironment& environment() {
    if (!gEnv) gEnv = std::make_unique<test::UploadEnvironment>();
    return *gEnv;
}

std::vector<std::shared_ptr<Event>> batchOfTen(int n) {
    std::vector<std::shared_ptr<Event>> events;
    for (int i = 0; i < 10; ++i) events.push_back(test::markedEvent(std::to_string(n) + "." + std::to_string(i)));
    return events;
}

std::size_t eventRequests() { return environment().uploads.count(Route::event); }

void BM_EnqueueAndUploadEventBatches(benchmark::State& state) {
    auto& env = environment();
    const int batches = static_cast<int>(state.range(0));
    for (auto _ : state) {
        test::clearQueueDir();
        const auto bytesBefore = BaseWorkItem::bytesWritten();
        const auto requestsBefore = eventRequests();
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < batches; ++n) UploadQueue::shared().enqueue(batchOfTen(n));
        if (!test::UploadQueueAccess::waitUntilIdle(std::chrono::minutes(10))) state.SkipWithError("did not drain");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        const auto items = eventRequests() - requestsBefore;
        state.counters["batches"] = batches;
        state.counters["work_items"] = static_cast<double>(items);
        state.counters["items_per_s"] = static_cast<double>(items) / seconds;
        state.counters["events_per_s"] = batches * 10.0 / seconds;
        state.counters["bytes_written_per_event"] =
            static_cast<double>(BaseWorkItem::bytesWritten() - bytesBefore) / (batches * 10.0);
    }
    (void)env;
}
BENCHMARK(BM_EnqueueAndUploadEventBatches)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A folder of `files` batch files, as a run that ended offline leaves it
// (written plainly: how they got there is not what is measured).
void leaveFiles(int files) {
    test::UploadQueueAccess::stop();
    test::clearQueueDir();
    for (int n = 1; n <= files; ++n)
        test::writeAll(test::queueFile(n), *WorkItem<std::vector<std::shared_ptr<Event>>>::toString(batchOfTen(n)));
}

void BM_ReadBackAndUploadAFolderOf10000Files(benchmark::State& state) {
    environment();
    for (auto _ : state) {
        leaveFiles(10000);
        const auto requestsBefore = eventRequests();
        const auto start = std::chrono::steady_clock::now();
        test::UploadQueueAccess::start();
        if (!test::UploadQueueAccess::waitUntilIdle(std::chrono::minutes(10))) state.SkipWithError("did not drain");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["uploaded"] = static_cast<double>(eventRequests() - requestsBefore);
        state.counters["items_per_s"] = static_cast<double>(eventRequests() - requestsBefore) / seconds;
    }
}
BENCHMARK(BM_ReadBackAndUploadAFolderOf10000Files)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Reading alone: each file read, decoded and made into its item (which
// writes it again, as the queue does), with nothing uploaded.
void BM_ReadBackAFolderOf10000Files(benchmark::State& state) {
    environment();
    for (auto _ : state) {
        leaveFiles(10000);
        const auto start = std::chrono::steady_clock::now();
        int read = 0;
        for (int n = 1; n <= 10000; ++n) read += BaseWorkItem::readBack(n, test::kOwner).item != nullptr;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["read"] = read;
        state.counters["files_per_s"] = read / seconds;
        test::UploadQueueAccess::start();
    }
}
BENCHMARK(BM_ReadBackAFolderOf10000Files)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Events captured one at a time, as the event log hands them over, while
// the backend is away (the runner takes nothing, so batches fill to their
// cap): the process's CPU time, the queue-file writes and the bytes written
// per event.
void BM_CapturedEventsKeptOnDisk(benchmark::State& state) {
    environment();
    const int events = static_cast<int>(state.range(0));
    for (auto _ : state) {
        test::UploadQueueAccess::stop();
        test::clearQueueDir();
        test::UploadQueueAccess::hold(true);
        test::UploadQueueAccess::start();
        std::vector<std::shared_ptr<Event>> made;
        for (int n = 0; n < events; ++n) made.push_back(test::markedEvent("c" + std::to_string(n)));
        const auto bytesBefore = BaseWorkItem::bytesWritten();
        const auto writesBefore = BaseWorkItem::writesDone();
        timespec cpu0{}, cpu1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        const auto start = std::chrono::steady_clock::now();
        for (const auto& e : made) UploadQueue::shared().enqueueCaptured(e);
        test::UploadQueueAccess::settle();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        state.SetIterationTime(seconds);
        const double cpu = double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
        state.counters["events"] = events;
        state.counters["cpu_us_per_event"] = cpu * 1e6 / events;
        state.counters["wall_us_per_event"] = seconds * 1e6 / events;
        state.counters["writes_per_event"] = double(BaseWorkItem::writesDone() - writesBefore) / events;
        state.counters["bytes_written_per_event"] = double(BaseWorkItem::bytesWritten() - bytesBefore) / events;
        test::UploadQueueAccess::stop();
        test::UploadQueueAccess::forgetAsAKillWould();
        test::clearQueueDir();
        test::UploadQueueAccess::hold(false);
        test::UploadQueueAccess::start();
    }
}
BENCHMARK(BM_CapturedEventsKeptOnDisk)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Kills at random points of a capture against the backend: each time
// thirty events are captured and every third one triggers a moment (handed
// over as capture does: the moment, then the event), the run is killed just
// after the backend's answer to a request drawn at random (the seed
// VELMORA_BENCH_SEED, 1 by default) has been taken in, and a new start drains
// what the kill left on disk. Counted: events and moments the backend took
// twice, and events lost.
struct KillScene {
    int kill;
    std::vector<std::string> markers;
    std::vector<std::string> triggers;
    void handOver() {
        auto& env = environment();
        for (int j = 0; j < 30; ++j) {
            const auto marker = "k" + std::to_string(kill) + "." + std::to_string(j);
            markers.push_back(marker);
            if (j % 3 != 0) {
                UploadQueue::shared().enqueueCaptured(test::markedEvent(marker));
                continue;
            }
            const auto dor = "d" + marker;
            auto trigger = test::markedEvent(marker, Event::Name::Kind::seen, dor);
            triggers.push_back(marker);
            UploadQueue::shared().enqueue(test::moment({test::snapshotWithFile(env.blobs(), dor)}, trigger));
            UploadQueue::shared().enqueueCaptured(trigger);
        }
    }
};

std::size_t allRequests() {
    std::size_t n = 0;
    for (auto route : {Route::blob, Route::snapshot, Route::event, Route::moment, Route::transcription})
        n += environment().uploads.count(route);
    return n;
}

void drain(const std::shared_ptr<velmora::platform::sim::SimulatedClock>& clock) {
    // The batch still filling waits its time out.
    test::UploadQueueAccess::settle();
    clock->advance(UploadQueue::capturedBatchWait + 1);
    test::UploadQueueAccess::waitUntilIdle(std::chrono::minutes(2));
}

void BM_RandomKillsSendTwice(benchmark::State& state) {
    auto& env = environment();
    auto clock = velmora::platform::sim::SimulatedClock::current();
    clock->freeze();
    const char* seedText = std::getenv("VELMORA_BENCH_SEED");
    std::mt19937 random(seedText ? static_cast<unsigned>(std::stoul(seedText)) : 1u);
    const int kills = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // How many requests one scene makes, from one run without a kill.
        const auto before = allRequests();
        KillScene dry{-1};
        dry.handOver();
        drain(clock);
        const auto perScene = allRequests() - before;
        std::size_t eventsTwice = 0, momentsTwice = 0, lost = 0;
        for (int k = 0; k < kills; ++k) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(1, perScene)(random);
            std::mutex lock;
            std::shared_ptr<test::UploadQueueAccess::Gate> gate;
            std::size_t seen = 0;
            env.uploads.onAccepted([&](const velmora::test::UploadBackend::Received&) {
                std::lock_guard g(lock);
                if (++seen == at) gate = test::UploadQueueAccess::closeGate();
            });
            KillScene scene{k};
            scene.handOver();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    std::lock_guard g(lock);
                    if (gate && test::UploadQueueAccess::operationsLeft() == 1) break;
                }
                // The last batch leaves only once its time is out.
                if (test::UploadQueueAccess::waitUntilPostponed(1, std::chrono::milliseconds(1))) clock->advance(UploadQueue::capturedBatchWait + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            env.uploads.onAccepted({});
            // The kill: what is on disk now is all the next start finds.
            test::UploadQueueAccess::settle();
            const auto left = std::filesystem::temp_directory_path() / ("velmora-kill-" + std::to_string(::getpid()));
            std::filesystem::remove_all(left);
            std::filesystem::copy(test::queueRoot(), left, std::filesystem::copy_options::recursive);
            test::UploadQueueAccess::stop();
            test::UploadQueueAccess::forgetAsAKillWould();
            test::clearQueueDir();
            std::filesystem::copy(left, test::queueRoot(), std::filesystem::copy_options::recursive);
            std::filesystem::remove_all(left);
            test::UploadQueueAccess::start();
            drain(clock);

            std::map<std::string, int> times;
            for (const auto& m : env.uploads.acceptedEventMarkers()) ++times[m];
            for (const auto& m : scene.markers) {
                if (times[m] == 0) ++lost;
                if (times[m] > 1) eventsTwice += static_cast<std::size_t>(times[m] - 1);
            }
            std::map<std::string, int> moments;
            for (const auto& r : env.uploads.received(Route::moment))
                if (!r.ids.empty()) ++moments[r.json["moment"]["triggered_by"]["metadata"]["marker"].stringValue()];
            for (const auto& t : scene.triggers)
                if (moments[t] > 1) momentsTwice += static_cast<std::size_t>(moments[t] - 1);
        }
        state.counters["kills"] = kills;
        state.counters["requests_per_scene"] = static_cast<double>(perScene);
        state.counters["events_sent_twice"] = static_cast<double>(eventsTwice);
        state.counters["moments_sent_twice"] = static_cast<double>(momentsTwice);
        state.counters["events_lost"] = static_cast<double>(lost);
    }
    clock->resume();
}
BENCHMARK(BM_RandomKillsSendTwice)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The report is written before leaving without the exit handlers.
    std::fflush(stdout);
    std::_Exit(0); // the queue's threads are still alive; nothing needs tearing down
}
