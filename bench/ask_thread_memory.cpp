// What each Ask thread keeps once the list is fetched and shown: the user's
// threads served by the fake backend (2,000 and 20,000), fetched by a thread
// manager, decoded and shown in the thread list as the Ask page shows them.
//
// `heap_KB_per_thread` is the heap the list holds more, over the threads
// (`of_which_the_page` the fetched page alone, before the list shows it); the
// empty list (0) is the anchor, run beside them: its `heap_KB` is what the
// manager and the list cost without a thread. `rss_MiB` is the process's.
#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <string>

#include <QApplication>

#include "QtBench.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ask/VmThreads.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/ThreadBackend.h"

namespace {

using namespace velmora;
using namespace velmora::app;

double heapBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

double rssMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void BM_ThreadListHeld(benchmark::State& state) {
    bench::application("bench_ask_thread_memory");
    const int count = static_cast<int>(state.range(0));
    velmora::test::CloudEnvironment cloud;
    cloud.auth->signIn();
    velmora::test::ThreadBackend backend(cloud.backend);
    for (int i = 0; i < count; ++i) {
        velmora::test::ThreadBackend::Thread t;
        t.id = "thread-" + std::to_string(i);
        t.title = "What did we decide about the budget " + std::to_string(i);
        t.pinned = i < 3;
        backend.add(std::move(t));
    }
    double held = 0, pageHeld = 0;
    for (auto _ : state) {
        velmora::test::drainMainQueue();
        ::malloc_trim(0);
        const double before = heapBytes();
        {
            AskVelmoraThreadManager manager(false);
            manager.getThreads(std::nullopt, false);
            const bool fetched = velmora::test::drainMainQueue(
                [&] { return manager.partialsLoading.value().finishedLoading(); }, std::chrono::seconds(120));
            const auto page = manager.partials.value();
            if (!fetched || !page || int(page->partials.value().size()) != count) {
                state.SkipWithError("the list was not fetched");
                break;
            }
            velmora::test::drainMainQueue();
            pageHeld = heapBytes() - before;
            AskVelmoraThreadsList list(page, manager);
            list.resize(AskVelmoraThreadsView::listWidth, 700);
            list.show();
            velmora::test::drainMainQueue([&] { return list.rows().rowCount() == count; });
            QApplication::processEvents();
            QApplication::processEvents();
            velmora::test::drainMainQueue();
            held = heapBytes() - before;
            state.counters["rss_MiB"] = rssMiB();
        }
        velmora::test::drainMainQueue();
    }
    state.counters["heap_KB"] = held / 1024.0;
    if (count > 0) {
        state.counters["heap_KB_per_thread"] = held / 1024.0 / count;
        state.counters["of_which_the_page"] = pageHeld / 1024.0 / count;
    }
}
BENCHMARK(BM_ThreadListHeld)->Arg(0)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
