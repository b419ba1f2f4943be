// The Ask page's thread list at the sizes a long-time user reaches (2,000 and
// 20,000 threads): the first page shown in the list, and a newer page of the
// same threads with one created and one moved to the top, as after a question.
//
// `main_ms` is the main thread's CPU time from handing over the page until
// the list has taken every delivery it queued and painted; run side by side
// at both sizes, the ratio shows how the cost grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "QtBench.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ask/VmThreads.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace {

using namespace velmora;
using namespace velmora::app;

QApplication& app() { return bench::application("bench_ask_threads"); }

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Everything the main thread has been handed, until nothing is left.
void settle() {
    do {
        app().processEvents();
        DispatchQueue::performMainQueueBlocks();
    } while (DispatchQueue::mainQueueHasPendingBlocks());
    app().processEvents();
}

std::vector<AskVelmoraThreadPartialPtr> partials(int count, int firstId = 0) {
    std::vector<AskVelmoraThreadPartialPtr> out;
    out.reserve(static_cast<std::size_t>(count));
    const QDateTime newest = QDateTime::fromString("2024-05-28T12:00:00Z", Qt::ISODate);
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        out.push_back(std::make_shared<AskVelmoraThreadPartial>("t" + std::to_string(id), "Thread " + std::to_string(id),
                                                                newest.addSecs(-60LL * i), i < 3, AskVelmoraThread::Owner{"Ada", true}));
    }
    return out;
}

VmThreadsPtr page(std::vector<AskVelmoraThreadPartialPtr> list) { return std::make_shared<VmThreads>(std::move(list), VmThreadsLinks{}); }

// The first page into a shown, empty list.
void BM_ThreadListFirstPage(benchmark::State& state) {
    app();
    const int count = static_cast<int>(state.range(0));
    AskVelmoraThreadManager manager(false);
    double mainMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto threads = page(partials(count));
        auto list = std::make_unique<AskVelmoraThreadsList>(page({}), manager);
        list->resize(AskVelmoraThreadsView::listWidth, 700);
        list->show();
        settle();
        state.ResumeTiming();
        const double start = threadCpuMs();
        list->setThreads(threads);
        settle();
        mainMs += threadCpuMs() - start;
        state.PauseTiming();
        list.reset();
        threads.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["main_ms"] = mainMs / double(state.iterations());
}
BENCHMARK(BM_ThreadListFirstPage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A newer page of the same threads (new partials), one thread created at the
// top and the oldest moved to the top.
void BM_ThreadListNewerPage(benchmark::State& state) {
    app();
    const int count = static_cast<int>(state.range(0));
    AskVelmoraThreadManager manager(false);
    double mainMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AskVelmoraThreadsList list(page(partials(count)), manager);
        list.resize(AskVelmoraThreadsView::listWidth, 700);
        list.show();
        settle();
        auto newer = partials(count);
        std::rotate(newer.begin() + 3, newer.end() - 1, newer.end());
        newer.insert(newer.begin() + 3, partials(1, count)[0]);
        auto threads = page(std::move(newer));
        state.ResumeTiming();
        const double start = threadCpuMs();
        list.setThreads(threads);
        settle();
        mainMs += threadCpuMs() - start;
        if (list.rows().rowCount() != count + 1) state.SkipWithError("the list does not show the newer page");
    }
    state.counters["main_ms"] = mainMs / double(state.iterations());
}
BENCHMARK(BM_ThreadListNewerPage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
