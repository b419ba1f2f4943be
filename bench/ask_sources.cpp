// The sources sheet at the sizes it meets, against the fake backend's memory:
// four columns of 500 results (ten pages of 50) scrolled to their ends (page
// requests per column, the time of a frame, peak memory), and a selection of
// 2,000 sources beside 4 x 500 results (main-thread time of one select or
// deselect with its recount 0.1 s later).
#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include "QtBench.h"

#include "Platform/sim/SimulatedClock.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/SourcesSelectionModalViewModel.h"
#include "Velmora/ask/SourcesTable.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/CaptureEnvironment.h"
#include "support/MainQueue.h"
#include "support/MemoryBackend.h"
#include "support/ThreadBackend.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;
using Item = velmora::test::MemoryBackend::Item;

QApplication& app() { return velmora::bench::application("bench_ask_sources"); }

// Time the calling thread has run, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

std::vector<Item> results(int perKind) {
    std::vector<Item> items;
    const char* types[] = {"web", "file", "transcription", "abstract"};
    for (const char* type : types) {
        for (int i = 0; i < perKind; ++i) {
            items.push_back({.id = std::string(type) + std::to_string(i), .title = "Plan <b>" + std::to_string(i) + "</b> of the quarter",
                             .type = type, .content = "Budget"});
        }
    }
    return items;
}

struct Stage {
    zudevoz::test::CaptureEnvironment env;
    velmora::test::MemoryBackend memory{env.cloud.backend};
    velmora::test::ThreadBackend threads{env.cloud.backend};
    AskVelmoraThreadManager manager{false};
    AskVelmoraViewModel chat{manager};
    std::shared_ptr<AskVelmoraThread> thread;
    std::shared_ptr<SourcesSelectionModalViewModel> model;

    Stage() {
        threads.add({.id = "t1", .title = "Trip"});
        thread = *AskVelmoraThread::decode(JSON::parse(R"({"thread": {"id": "t1", "title": "Trip", "u_at": "2024-05-01T10:00:00Z", "pinned": false,
            "owner": {"name": "Ada", "is_me": true}, "messages": [], "references": []}, "invites": []})"));
        model = SourcesSelectionModalViewModel::make(chat, thread);
    }
    void search(const std::string& text) {
        model->search(text);
        velmora::test::drainMainQueue([&] { return model->resultsLoadingState.value().is<SourcesLoadingState::Success>(); }, std::chrono::minutes(1));
        velmora::test::drainMainQueue();
    }
};

// Scrolls every column to its end a screenful at a time, pages arriving on the way.
void BM_SourcesTableScrolledToTheEnd(benchmark::State& state) {
    app();
    style::setAnimationsEnabled(false);
    for (auto _ : state) {
        Stage stage;
        stage.memory.setItems(results(500));
        SourcesTableView table(stage.model);
        table.resize(1221, 560);
        table.show();
        // The sheet's search 0.3 s after the typing, then each column's own first
        // page 0.3 s after its query: both are in before the scrolling starts,
        // or the second would take the list back to its first page.
        stage.model->query.send("plan");
        velmora::test::drainMainQueue(
            [&] {
                if (!stage.model->resultsLoadingState.value().is<SourcesLoadingState::Success>()) return false;
                for (const auto& c : stage.model->categories) {
                    if (c->sources.value().empty() || !c->viewModel->resultsLoadingState.value().finishedLoading()) return false;
                }
                return true;
            },
            std::chrono::minutes(1));
        velmora::test::drainMainQueue();
        std::size_t firstPages = 0;
        for (const auto& c : stage.model->categories) firstPages += c->viewModel->requestsSent();
        std::vector<double> frames;
        std::vector<double> cpuFrames;
        for (auto* column : table.columns()) {
            auto* list = column->list();
            auto* bar = list->verticalScrollBar();
            auto& category = *column->category().viewModel;
            // A screenful at a time, as a user scrolls: no row is passed over unseen.
            for (int guard = 0; guard < 2000; ++guard) {
                const int rows = column->columnModel().rowCount();
                const auto asked = category.requestsSent();
                bar->setValue(std::min(bar->value() + bar->pageStep(), bar->maximum()));
                const auto start = Clock::now();
                const double cpuStart = threadCpuMs();
                list->viewport()->repaint();
                frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                cpuFrames.push_back(threadCpuMs() - cpuStart);
                if (category.requestsSent() > asked) {
                    velmora::test::drainMainQueue([&] { return column->columnModel().rowCount() > rows || !category.cursor(); },
                                                  std::chrono::seconds(5));
                }
                velmora::test::drainMainQueue();
                if (bar->value() == bar->maximum() && column->columnModel().rowCount() >= 500) break;
            }
        }
        // The first frame also loads the fonts and pictures of the cells: it is told apart.
        double worst = 0, cpuWorst = 0, sum = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            sum += frames[i];
            if (i == 0) continue;
            worst = std::max(worst, frames[i]);
            cpuWorst = std::max(cpuWorst, cpuFrames[i]);
        }
        std::size_t requests = 0;
        for (const auto& c : stage.model->categories) requests += c->viewModel->requestsSent();
        // The pages asked while scrolling.
        const std::size_t columns = stage.model->categories.size();
        state.counters["page_requests_per_column"] = double(requests - firstPages) / double(columns);
        state.counters["frame_ms_mean"] = frames.empty() ? 0 : sum / double(frames.size());
        state.counters["frame_ms_worst"] = worst;
        // The main thread's own time: on a busy machine a frame's wall time also holds the waits for a core.
        state.counters["frame_cpu_ms_worst"] = cpuWorst;
        state.counters["first_frame_ms"] = frames.empty() ? 0 : frames.front();
        state.counters["peak_KiB"] = double(peakKiB());
    }
}
BENCHMARK(BM_SourcesTableScrolledToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2,000 selected sources beside 4 x 500 results: one select and one deselect,
// each with the recount that follows it on the main queue.
void BM_SelectionChangeWithRecount(benchmark::State& state) {
    app();
    auto clock = platform::sim::SimulatedClock::current();
    Stage stage;
    stage.memory.setItems(results(1000));
    stage.memory.delay(0);
    stage.search("plan");
    // 500 results per category are shown, 500 of each already selected.
    for (const auto& category : stage.model->categories) {
        for (int page = 0; page < 19; ++page) {
            category->viewModel->fetch(false);
            velmora::test::drainMainQueue([&] { return category->viewModel->resultsLoadingState.value().finishedLoading(); }, std::chrono::seconds(20));
        }
        velmora::test::drainMainQueue();
        const auto all = category->sources.value();
        for (std::size_t i = 0; i < 500 && i < all.size(); ++i) category->select(all[i]->id);
    }
    clock->freeze();
    clock->advance(0.1);
    velmora::test::drainMainQueue();
    auto& files = *stage.model->categories[1];
    double worst = 0;
    for (auto _ : state) {
        const std::string id = files.sources.value().front()->id;
        const auto start = Clock::now();
        files.select(id);
        clock->advance(0.1);
        DispatchQueue::performMainQueueBlocks();
        files.deselect(id);
        clock->advance(0.1);
        DispatchQueue::performMainQueueBlocks();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 2;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    clock->resume();
    state.counters["selected"] = stage.model->selectedSourcesNumber.value();
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_SelectionChangeWithRecount)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
