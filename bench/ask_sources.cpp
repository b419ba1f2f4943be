// The sources sheet at the sizes it meets, against the fake backend's memory:
// four columns of 500 results (ten pages of 50) scrolled to their ends (page
// requests per column, the time of a frame, peak memory), and a selection of
// 2,000 sources beside 4 x 500 results (main-thread time of one select or
// deselect with its recount 0.1 s later).
#include <chrono>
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

// Scrolls every column to its end, page by page as the rows arrive.
void BM_SourcesTableScrolledToTheEnd(benchmark::State& state) {
    app();
    style::setAnimationsEnabled(false);
    for (auto _ : state) {
        Stage stage;
        stage.memory.setItems(results(500));
        SourcesTableView table(stage.model);
        table.resize(1221, 560);
        table.show();
        stage.model->query.send("plan");
        stage.search("plan");
        std::vector<double> frames;
        for (auto* column : table.columns()) {
            auto* list = column->list();
            for (int guard = 0; guard < 200; ++guard) {
                const int before = column->columnModel().rowCount();
                list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
                const auto start = Clock::now();
                list->viewport()->repaint();
                frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                velmora::test::drainMainQueue([&] { return column->columnModel().rowCount() > before || !column->category().viewModel->cursor(); },
                                              std::chrono::seconds(5));
                velmora::test::drainMainQueue();
                if (column->columnModel().rowCount() >= 500) break;
            }
        }
        double worst = 0, sum = 0;
        for (double f : frames) {
            worst = std::max(worst, f);
            sum += f;
        }
        std::size_t requests = 0;
        for (const auto& c : stage.model->categories) requests += c->viewModel->requestsSent();
        // One first page per column, then the pages asked while scrolling.
        state.counters["page_requests_per_column"] = double(requests - stage.model->categories.size()) / double(stage.model->categories.size());
        state.counters["frame_ms_mean"] = frames.empty() ? 0 : sum / double(frames.size());
        state.counters["frame_ms_worst"] = worst;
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
