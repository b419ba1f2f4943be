// The developer windows under load:
// - the event stream shown in plain-English mode while a worker thread raises
//   200 events a second (60 s; VELMORA_BENCH_SECONDS shortens it): main-thread
//   time per event (goal < 1 ms), rows kept (at most 250) and resident memory
//   growth;
// - the DOR list with 2,000 live records: main-thread time of one refresh,
//   rows drawn included (goal < 16 ms), and a drawing of every row while the
//   DOR manager's queue is held busy (no main-thread wait on it);
// - the DOR inspector showing an extracted text of 5 MB: time until its 5,000
//   rows are listed and the first of them drawn (goal < 200 ms).
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QListView>
#include <benchmark/benchmark.h>

#include "Platform/Bundle.h"
#include "Velmora/developer/DORInspectorPanel.h"
#include "Velmora/developer/DORListWindow.h"
#include "Velmora/developer/EventStreamWindow.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Events.h"
#include "support/DORManagerHold.h"
#include "support/MainQueue.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;
using zudevoz::DOR;
using zudevoz::DORManager;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_ui_developer_panels";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's font cache may already be gone before it.
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// CPU time of the calling thread.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double residentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Serves the main queue and Qt's events (layouts, painting) once.
void serve() {
    DispatchQueue::performMainQueueBlocks();
    QApplication::processEvents();
    DispatchQueue::performMainQueueBlocks();
}

void BM_EventStreamBurst(benchmark::State& state) {
    app();
    const char* env = std::getenv("VELMORA_BENCH_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 60.0;
    constexpr int perSecond = 200;
    EventStreamWindow window;
    window.show();
    serve();
    auto& model = window.viewModel();
    std::size_t mostRows = 0;
    double mainSeconds = 0, rssStart = 0, rssEnd = 0;
    int raised = 0;
    for (auto _ : state) {
        std::atomic<bool> done = false;
        const int total = int(seconds * perSecond);
        std::thread worker([&] {
            const auto start = Clock::now();
            for (int i = 0; i < total; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / perSecond));
                zudevoz::Events::create({zudevoz::Event::Name::Kind::windowActivate, "dor-" + std::to_string(i % 7)},
                                        zudevoz::Event::Sensor::windowSystem,
                                        JSON::makeDictionary({{"title", "Quarterly planning notes " + std::to_string(i)},
                                                              {"app", i % 2 ? "com.apple.mail" : "com.apple.Safari"}}));
            }
            zudevoz::Events::waitUntilIdle();
            done = true;
        });
        const double before = threadSeconds();
        bool measuredStart = false;
        while (!done || DispatchQueue::mainQueueHasPendingBlocks()) {
            serve();
            mostRows = std::max(mostRows, model.eventStream.size());
            // Memory after the list first filled, against the end.
            if (!measuredStart && model.eventStream.size() >= 250) {
                rssStart = residentMiB();
                measuredStart = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        serve();
        mainSeconds = threadSeconds() - before;
        rssEnd = residentMiB();
        worker.join();
        raised = total;
    }
    state.counters["events"] = raised;
    state.counters["main_ms_per_event"] = mainSeconds * 1000.0 / std::max(1, raised);
    state.counters["most_rows"] = double(mostRows);
    state.counters["rss_growth_MiB"] = rssEnd - rssStart;
}
BENCHMARK(BM_EventStreamBurst)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

std::shared_ptr<DOR> record(int i) {
    DOR::Fields f;
    f.id = "rec" + std::to_string(100000 + i * 7919 % 100000);
    f.windowId = std::uint32_t(1000 + i);
    f.title = "Document number " + std::to_string(i) + " with a title of ordinary length";
    f.application = i % 3 ? "com.apple.mail" : "com.apple.Safari";
    f.type = DOR::DORType::abstract;
    f.deepLink = QUrl("https://example.com/doc/" + QString::number(i));
    f.createdOn = QDateTime::currentDateTimeUtc();
    f.lastUpdated = f.createdOn;
    f.data = JSON::makeDictionary({{"extracted", "Some text of the document"}});
    return std::make_shared<DOR>(std::move(f));
}

void BM_DORListRefresh(benchmark::State& state) {
    app();
    const int count = int(state.range(0));
    DORManager::resetForTesting();
    for (int i = 0; i < count; ++i) DORManager::process(record(i));
    DORManager::waitUntilIdle();
    DORManager::focus(DORManager::dorFor(record(count / 2)->id));
    DORListWindow window;
    window.show();
    serve();
    auto& model = window.viewModel();
    std::vector<std::shared_ptr<DOR>> records;
    std::promise<void> listed;
    DORManager::dorsList([&](std::vector<std::shared_ptr<DOR>> all) {
        records = std::move(all);
        listed.set_value();
    });
    listed.get_future().wait();
    const std::string frontmost = DORManager::frontmostDORSubject().value()->id;
    auto* list = window.findChild<QListView*>("dorList");
    for (auto _ : state) {
        // What one tick does on the main thread: sort, replace the rows, lay out and draw them.
        model.receive(records, frontmost);
        model.dors.flush();
        list->viewport()->repaint();
        serve();
    }
    // Every row drawn while the manager's queue is held busy: any wait on it would last the hold.
    test::DORManagerHold hold;
    const auto start = Clock::now();
    for (int row = 0; row < count; row += 20) {
        list->scrollTo(model.dors.index(row), QAbstractItemView::PositionAtTop);
        list->viewport()->repaint();
    }
    const double heldDrawMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    hold.release();
    DORManager::waitUntilIdle();
    state.counters["records"] = count;
    state.counters["draw_all_while_queue_held_ms"] = heldDrawMs;
}
BENCHMARK(BM_DORListRefresh)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_InspectorLargeValue(benchmark::State& state) {
    app();
    const int megabytes = int(state.range(0));
    std::string text;
    text.reserve(std::size_t(megabytes) * 1000000);
    const std::string sentence = "The budget for next quarter is in the plan we agreed on; see the notes.\n";
    while (text.size() < std::size_t(megabytes) * 1000000) text += sentence;
    text.resize(std::size_t(megabytes) * 1000000);
    DOR::Fields f;
    f.id = "large";
    f.title = "A large document";
    f.application = "com.apple.mail";
    f.deepLink = QUrl("https://example.com/large");
    f.data = JSON::makeDictionary({{"extracted", JSON(text)}});
    DORManager::frontmostDORSubject().send(std::make_shared<DOR>(std::move(f)));
    DORInspectorPanel panel;
    serve();
    std::size_t rows = 0;
    for (auto _ : state) {
        panel.setIsVisible(false);
        panel.setIsVisible(true);
        auto* block = panel.findChild<DORInspectorView::LongTextView*>("extracted");
        block->rows()->viewport()->repaint();
        rows = block->rows()->rows().size();
    }
    state.counters["rows"] = double(rows);
    DORManager::frontmostDORSubject().send(nullptr);
}
BENCHMARK(BM_InspectorLargeValue)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace
