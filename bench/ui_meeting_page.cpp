// The meeting page's transcript on a two-hour meeting: a search of 4,000 and
// 40,000 messages (about 150,000 words each 4,000, with accents) for
// "réunion", the index that search reads, the first search of a meeting just
// loaded (the main thread's part of it), and one tick of
// the playback clock with 40 rows on screen. And the page opened on meetings
// of 400, 4,000 and 40,000 messages from the fake backend: the main thread's
// time until the transcript is drawn, the rows measured, and the memory the
// open page holds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "QtBench.h"
#include "Velmora/meetings/MeetingTopSearchBar.h"
#include "Velmora/meetings/MeetingTranscript.h"
#include "Velmora/meetings/MeetingView.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/MeetingBackend.h"

namespace {

using namespace velmora;
using velmora::test::MeetingBackend;

constexpr const char* startedAt = "2024-03-05T15:07:00.000+0000";

// `count` messages of about 37 words each, one in 40 mentioning the réunion.
std::vector<MeetingBackend::Message> messages(int count) {
    static const char* words[] = {"la", "réunion", "équipe", "décision", "budget", "prochaine", "étape", "client", "données", "projet",
                                  "semaine", "été", "très", "bien", "déjà", "noté", "merci", "à", "tous", "ça"};
    std::vector<MeetingBackend::Message> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (int w = 0; w < 37; ++w) {
            const char* word = words[(i * 7 + w * 3) % 20];
            if (std::string_view(word) == "réunion" && i % 40) word = "reunir";
            text += word;
            text += ' ';
        }
        out.push_back({i % 3 ? "Speaker_A" : "Speaker_B", i * 1.8, i * 1.8 + 1.7, text});
    }
    return out;
}

std::shared_ptr<const app::LoadedTranscript> loaded(int count = 4000) {
    static std::map<int, std::shared_ptr<const app::LoadedTranscript>> made;
    auto& transcript = made[count];
    if (!transcript) {
        const auto json = JSON::fromData(MeetingBackend::transcriptJSON(messages(count), startedAt).toStdString());
        transcript = std::make_shared<const app::LoadedTranscript>(*Transcription::fromJSON(*json));
    }
    return transcript;
}

// `Arg` is the messages searched.
void BM_TranscriptSearch(benchmark::State& state) {
    bench::application("bench_ui_meeting_page");
    const app::TranscriptSearchIndex index(loaded(static_cast<int>(state.range(0)))->transcription);
    const QString term = QString::fromUtf8("réunion");
    for (auto _ : state) benchmark::DoNotOptimize(index.count(term));
}
BENCHMARK(BM_TranscriptSearch)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The texts folded once per transcript, off the main thread (on it, this was
// the first search's cost).
void BM_TranscriptSearchIndexBuild(benchmark::State& state) {
    bench::application("bench_ui_meeting_page");
    const auto transcript = loaded(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(app::TranscriptSearchIndex(transcript->transcription));
}
BENCHMARK(BM_TranscriptSearchIndexBuild)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Counts the rows drawn and measured, so a tick that lays the list out again shows.
struct CountingDelegate : app::TranscriptRowDelegate {
    using app::TranscriptRowDelegate::TranscriptRowDelegate;
    mutable long paints = 0, measures = 0;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++paints;
        TranscriptRowDelegate::paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measures;
        return TranscriptRowDelegate::sizeHint(option, index);
    }
};

// One clock tick: the position moves on, the marks of the rows that start or
// stop playing change, and the visible rows repaint. `Arg` is the messages kept.
void BM_PlaybackTick(benchmark::State& state) {
    auto& app = bench::application("bench_ui_meeting_page");
    const auto full = loaded();
    auto transcript = full;
    if (state.range(0) < static_cast<long>(full->transcription.messages.size())) {
        Transcription part = full->transcription;
        part.messages.resize(static_cast<std::size_t>(state.range(0)));
        transcript = std::make_shared<const app::LoadedTranscript>(std::move(part));
    }
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* model = new app::TranscriptModel(content);
    auto* list = new app::TranscriptListView(content);
    auto* counting = new CountingDelegate(list);
    list->setItemDelegate(counting);
    list->setModel(model);
    column->addWidget(list);
    area.setWidget(content);
    model->setTranscript(transcript, QDateTime::fromString(startedAt, Qt::ISODateWithMs), {});
    model->setPlayback(true, 0);
    area.resize(900, 40 * 72); // about 40 rows on screen
    area.show();
    // Layouts still pending from the start are done before the ticks.
    for (int i = 0; i < 3; ++i) {
        list->rowRect(0);
        app.processEvents();
    }
    // The position walks over the first twenty messages, which are on
    // screen, so every change of mark is drawn.
    double t = 0;
    counting->paints = counting->measures = 0;
    for (auto _ : state) {
        t = std::fmod(t + 0.25, 36.0);
        model->setPlayback(true, t);
        app.processEvents(); // paints what the tick made dirty
    }
    state.counters["rows_drawn_per_tick"] = double(counting->paints) / double(state.iterations());
    state.counters["rows_measured_per_tick"] = double(counting->measures) / double(state.iterations());
}
BENCHMARK(BM_PlaybackTick)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double rssMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The heap in use, in every arena: unlike the resident memory, it falls when
// a closed page's memory goes back to the allocator.
double heapBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// A signed-in user whose fake backend serves the meeting "long" of `count` messages.
struct LongMeetingStack {
    velmora::test::CloudEnvironment cloud;
    MeetingBackend meetings{cloud.backend};
    app::LearnVelmoraManager learn;

    explicit LongMeetingStack(int count) {
        cloud.auth->signIn();
        MeetingBackend::Meeting meeting;
        meeting.id = "long";
        meeting.transcript = messages(count);
        meeting.duration = count * 1.8;
        meetings.add(meeting);
    }
};

// The page opened as from the meetings list, at a window's size, until the
// transcript's rows are drawn. `main_ms` is the main thread's CPU time for it
// (fetching and decoding run on other threads; the wall time holds them too);
// `page_MiB` is what the process holds more while the page is open;
// `heap_KB_per_message` the heap the open page holds more, over its messages
// (the 400 messages' page is the anchor, run beside the longer ones).
void BM_OpenPage(benchmark::State& state) {
    auto& app = bench::application("bench_ui_meeting_page");
    const int count = static_cast<int>(state.range(0));
    LongMeetingStack stack(count);
    double mainMs = 0, pageMiB = 0, measured = 0, pageHeap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        velmora::test::drainMainQueue();
        ::malloc_trim(0);
        const double before = rssMiB();
        const double heapBefore = heapBytes();
        state.ResumeTiming();
        const double start = threadCpuMs();
        auto page = std::make_unique<app::MeetingView>("long", [] {}, [](const app::MainViewModel::State&) {}, stack.learn);
        page->resize(1100, 800);
        page->show();
        const bool drawn = velmora::test::drainMainQueue([&] {
            auto* transcript = page->transcript();
            return transcript && transcript->list()->isVisible() && transcript->model().rowCount() == count;
        }, std::chrono::seconds(120));
        // The layouts and the first paint the transcript's rows asked for.
        app.processEvents();
        app.processEvents();
        mainMs += threadCpuMs() - start;
        state.PauseTiming();
        if (!drawn) {
            state.SkipWithError("the transcript did not show");
            break;
        }
        measured = page->transcript()->list()->measuredRows();
        pageMiB = std::max(pageMiB, rssMiB() - before);
        pageHeap = std::max(pageHeap, heapBytes() - heapBefore);
        page.reset();
        velmora::test::drainMainQueue();
        state.ResumeTiming();
    }
    state.counters["main_ms"] = mainMs / double(state.iterations());
    state.counters["rows_measured"] = measured;
    state.counters["page_MiB"] = pageMiB;
    state.counters["heap_KB_per_message"] = pageHeap / 1024.0 / count;
    state.counters["rss_MiB"] = rssMiB();
}
// The first search of a meeting just loaded, typed as soon as the field is
// entered: `main_ms` is the main thread's CPU time for it, up to the results
// shown (the index is built meanwhile on its own queue; `wall_ms` holds that
// too). Before, the main thread built it in the search: the build
// benchmark above at the same size.
void BM_FirstSearch(benchmark::State& state) {
    bench::application("bench_ui_meeting_page");
    const int count = static_cast<int>(state.range(0));
    LongMeetingStack stack(count);
    double mainMs = 0, wallMs = 0;
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = app::MeetingViewModel::make("long", stack.learn);
        const bool ready = velmora::test::drainMainQueue([&] {
            return model->source.value().template is<app::MeetingViewModel::SourceState::Success>();
        }, std::chrono::seconds(120));
        if (!ready) {
            state.SkipWithError("the transcript did not load");
            break;
        }
        app::MeetingSearchState search;
        auto bar = std::make_unique<app::MeetingTopSearchBar>(model, search, [](int) { return true; }, [](const QString&) {}, [] {});
        bar->show();
        velmora::test::drainMainQueue();
        state.ResumeTiming();
        const auto wallStart = std::chrono::steady_clock::now();
        double start = threadCpuMs();
        // Typed the moment the field is entered, the pause before a search left out.
        bar->queryBar()->field()->insert(QString::fromUtf8("réunion"));
        bar->runSearch(QString::fromUtf8("réunion"));
        mainMs += threadCpuMs() - start;
        // The main thread sleeps while the index is built, then takes its delivery.
        app::MeetingTopSearchBar::indexQueue().sync([] {});
        start = threadCpuMs();
        velmora::test::drainMainQueue([&] { return bar->countOccurrences().count > 0; }, std::chrono::seconds(120));
        mainMs += threadCpuMs() - start;
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        found = bar->countOccurrences().count;
        state.PauseTiming();
        bar.reset();
        model.reset();
        velmora::test::drainMainQueue();
        state.ResumeTiming();
    }
    state.counters["main_ms"] = mainMs / double(state.iterations());
    state.counters["wall_ms"] = wallMs / double(state.iterations());
    state.counters["found"] = found;
}
BENCHMARK(BM_FirstSearch)->Arg(40000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_OpenPage)->Arg(400)->Arg(4000)->Arg(40000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
