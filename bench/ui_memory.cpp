// Memory search at the sizes it meets: a page of 50 results with 8 KB of
// content each decoded, screened and merged into 2,000 held ones; a grid of
// 1,000 results (20 pages, 50 meetings) scrolled through three times, with the
// requests each pass makes and the time of each frame; and 500 results with
// screenshots scrolled, with the memory the process holds afterwards.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollBar>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

#include "QtBench.h"
#include "SelfStatus.h"

#include "Velmora/app/SettingsManager.h"
#include "Velmora/memory/MemoryResultsView.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/JSON.h"
#include "support/CaptureEnvironment.h"
#include "support/MainQueue.h"
#include "support/MemoryBackend.h"

namespace {

using velmora::bench::statusKiB;

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;
using Item = velmora::test::MemoryBackend::Item;

QApplication& app() { return velmora::bench::application("bench_ui_memory"); }

std::vector<Item> items(int count, int meetingEvery, std::size_t contentBytes, bool screenshots) {
    std::vector<Item> out;
    out.reserve(static_cast<std::size_t>(count));
    const std::string content(contentBytes, 'x');
    for (int i = 0; i < count; ++i) {
        Item item{.id = "b" + std::to_string(i), .title = "Result <b>" + std::to_string(i) + "</b>", .content = content};
        if (meetingEvery && i % meetingEvery == 0) item.type = "transcription";
        if (screenshots) item.screenshotBlobId = "bench-shot-" + std::to_string(i);
        out.push_back(std::move(item));
    }
    return out;
}

// One page decoded and screened off the main thread, then merged into the held list.
void BM_MemoryPageDecodeScreenMerge(benchmark::State& state) {
    zudevoz::test::CaptureEnvironment env;
    auto page = items(50, 5, 8 * 1024, true);
    for (auto& item : page) item.id = "new-" + item.id;
    const JSON answer = JSON::parse(velmora::test::MemoryBackend::hits(page, std::pair(1.0, 2.0)).toStdString());
    const auto held = MemoryViewModel::decodeResults(JSON::parse(velmora::test::MemoryBackend::hits(items(static_cast<int>(state.range(0)), 0, 100, false), std::nullopt).toStdString()));
    for (auto _ : state) {
        auto decoded = MemoryViewModel::decodeResults(answer);
        auto merged = MemoryViewModel::merged(held, std::move(decoded));
        benchmark::DoNotOptimize(merged);
    }
    state.counters["held"] = static_cast<double>(held.size());
}
BENCHMARK(BM_MemoryPageDecodeScreenMerge)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

// Serves the main queue until the search has answered.
void settle(MemoryViewModel& model) {
    velmora::test::drainMainQueue([&] { return model.resultsLoadingState.value().finishedLoading(); });
    QApplication::processEvents();
}

// A grid of memory results on the fake backend, shown and settled on its first page.
struct GridScene {
    zudevoz::test::CaptureEnvironment env;
    velmora::test::MemoryBackend memory{env.cloud.backend};
    std::shared_ptr<MemoryViewModel> model;
    std::unique_ptr<MemoryResultsView> view;

    MemoryResultsCollection* show(std::vector<Item> results) {
        memory.setItems(std::move(results));
        SettingsManager::shared().setVisualSearch(true);
        model = std::make_shared<MemoryViewModel>(MemoryNavigationViewModel::Page::all, false);
        settle(*model);
        view = std::make_unique<MemoryResultsView>(model);
        view->resize(940, 700);
        view->show();
        settle(*model);
        return view->collection();
    }
};

// Scrolls the grid from top to bottom in steps of a third of its height,
// three times; each step's frame is one repaint of the viewport.
void BM_MemoryGridScrollStorm(benchmark::State& state) {
    app();
    style::setAnimationsEnabled(false);
    for (auto _ : state) {
        GridScene scene;
        auto* grid = scene.show(items(1000, 20, 200, false));
        if (!grid) {
            state.SkipWithError("no grid");
            return;
        }
        auto& env = scene.env;
        auto& model = scene.model;
        auto searches = [&] { return env.cloud.backend.requests("/v1/brief/memory").size(); };
        auto meetingRequests = [&] {
            std::size_t n = 0;
            for (const auto& r : env.cloud.backend.requests()) n += r.path.startsWith("/v1/meeting/");
            return n;
        };
        std::vector<double> frames;
        std::vector<std::size_t> perPass;
        for (int pass = 0; pass < 3; ++pass) {
            const auto before = searches();
            grid->verticalScrollBar()->setValue(0);
            for (int step = 0; step < 2000; ++step) {
                auto* bar = grid->verticalScrollBar();
                const int next = std::min(bar->maximum(), bar->value() + grid->viewport()->height() / 3);
                bar->setValue(next);
                const auto start = Clock::now();
                grid->viewport()->repaint();
                frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                settle(*model);
                if (next >= bar->maximum() && model->resultsLoadingState.value().is<MemoryViewModel::LoadingState::Success>()) {
                    settle(*model);
                    if (grid->verticalScrollBar()->value() >= grid->verticalScrollBar()->maximum()) break;
                }
            }
            perPass.push_back(searches() - before);
        }
        std::sort(frames.begin(), frames.end());
        state.counters["results"] = static_cast<double>(model->results.value().size());
        state.counters["pass1_requests"] = static_cast<double>(perPass[0]);
        state.counters["pass2_requests"] = static_cast<double>(perPass[1]);
        state.counters["pass3_requests"] = static_cast<double>(perPass[2]);
        state.counters["meeting_requests"] = static_cast<double>(meetingRequests());
        state.counters["frame_p50_ms"] = frames[frames.size() / 2];
        state.counters["frame_max_ms"] = frames.back();
        state.counters["frames_over_16ms"] =
            static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.0; }));
    }
}
BENCHMARK(BM_MemoryGridScrollStorm)->Iterations(1)->Unit(benchmark::kMillisecond);

// 500 results, each with a full-screen screenshot of its own, scrolled to the end.
void BM_MemoryScreenshotsRSS(benchmark::State& state) {
    app();
    style::setAnimationsEnabled(false);
    for (auto _ : state) {
        GridScene scene;
        const QByteArray png = velmora::test::MemoryBackend::picture({1920, 1200}, QColor("#6D8BD6"));
        scene.env.cloud.backend.onPrefix("GET", "/v1/blob/", [png](const auto&) { return velmora::test::FakeBackend::Reply::text(200, png, "image/png"); });
        const long before = statusKiB("VmRSS:");
        auto* grid = scene.show(items(500, 0, 200, true));
        auto& model = scene.model;
        auto& view = *scene.view;
        if (!grid) {
            state.SkipWithError("no grid");
            return;
        }
        for (int step = 0; step < 400; ++step) {
            auto* bar = grid->verticalScrollBar();
            bar->setValue(std::min(bar->maximum(), bar->value() + grid->viewport()->height() / 2));
            grid->viewport()->repaint();
            settle(*model);
            velmora::test::drainMainQueue([] { return false; }, std::chrono::milliseconds(20));
            if (model->results.value().size() >= 500 && bar->value() >= bar->maximum()) break;
        }
        velmora::test::drainMainQueue([] { return false; }, std::chrono::milliseconds(500));
        state.counters["results"] = static_cast<double>(model->results.value().size());
        state.counters["rss_growth_MiB"] = static_cast<double>(statusKiB("VmRSS:") - before) / 1024.0;
        state.counters["screenshot_cache_MiB"] = static_cast<double>(view.model().screenshotBytes()) / (1024.0 * 1024.0);
        state.counters["peak_MiB"] = static_cast<double>(statusKiB("VmHWM:")) / 1024.0;
    }
}
BENCHMARK(BM_MemoryScreenshotsRSS)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
