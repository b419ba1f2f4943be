// The upload queue against the fake backend on loopback:
// - event batches of ten, handed over as the event log does while the queue
//   runs, until every one is uploaded: work items and events per second, and
//   bytes written to queue files per event (it must not grow with the count);
// - a queue folder of 10,000 batch files left by an earlier run: the time to
//   read it back and upload it, and the time to read every file back alone.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <QCoreApplication>
#include <QStandardPaths>
#include <chrono>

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
