// The meeting page's transcript on a two-hour meeting: a search of 4,000
// messages (about 150,000 words, with accents) for "réunion", and one tick of
// the playback clock with 40 rows on screen.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include "QtBench.h"
#include "Velmora/meetings/MeetingTopSearchBar.h"
#include "Velmora/meetings/MeetingTranscript.h"
#include "support/MeetingBackend.h"

namespace {

using namespace velmora;
using velmora::test::MeetingBackend;

constexpr const char* startedAt = "2024-03-05T15:07:00.000+0000";

// 4,000 messages of about 37 words each, one in 40 mentioning the réunion.
std::vector<MeetingBackend::Message> twoHours() {
    static const char* words[] = {"la", "réunion", "équipe", "décision", "budget", "prochaine", "étape", "client", "données", "projet",
                                  "semaine", "été", "très", "bien", "déjà", "noté", "merci", "à", "tous", "ça"};
    std::vector<MeetingBackend::Message> out;
    out.reserve(4000);
    for (int i = 0; i < 4000; ++i) {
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

std::shared_ptr<const app::LoadedTranscript> loaded() {
    static auto transcript = [] {
        const auto json = JSON::fromData(MeetingBackend::transcriptJSON(twoHours(), startedAt).toStdString());
        return std::make_shared<const app::LoadedTranscript>(*Transcription::fromJSON(*json));
    }();
    return transcript;
}

void BM_TranscriptSearch(benchmark::State& state) {
    bench::application("bench_ui_meeting_page");
    const app::TranscriptSearchIndex index(loaded()->transcription);
    const QString term = QString::fromUtf8("réunion");
    for (auto _ : state) benchmark::DoNotOptimize(index.count(term));
}
BENCHMARK(BM_TranscriptSearch)->Unit(benchmark::kMillisecond);

// The first search of a page also folds the texts once.
void BM_TranscriptSearchIndexBuild(benchmark::State& state) {
    bench::application("bench_ui_meeting_page");
    for (auto _ : state) benchmark::DoNotOptimize(app::TranscriptSearchIndex(loaded()->transcription));
}
BENCHMARK(BM_TranscriptSearchIndexBuild)->Unit(benchmark::kMillisecond);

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

} // namespace
