// Text helpers of the views at the sizes they meet: highlighting a long
// transcript per keystroke, filtering a long dropdown per keystroke, rich
// text of a large result, and measuring many option labels.
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include "Platform/Bundle.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/SearchableDropdownList.h"
#include "Velmora/ui/helpers/Style.h"

namespace {

using namespace velmora::app;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_ui_helpers";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        velmora::platform::Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *instance;
}

QString transcript(int lines) {
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("Speaker %1: we reviewed the café budget and the roadmap for the next quarter.\n").arg(i % 7);
    }
    return text;
}

void BM_HighlightTranscript(benchmark::State& state) {
    const QString text = transcript(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(HighlightedText::occurrences(text, "CAFE"));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_HighlightTranscript)->Arg(20000)->Unit(benchmark::kMillisecond);

struct Option {
    QString name;
    QString id() const { return name; }
    QString searchableContent() const { return name; }
};

void BM_DropdownFilterKeystroke(benchmark::State& state) {
    app();
    std::vector<Option> options;
    for (int i = 0; i < state.range(0); ++i) options.push_back({QStringLiteral("Speaker number %1").arg(i)});
    SearchableDropdownList<Option> list(
        options, {.maxDisplayedElements = 8.0f}, [](const QString&) { return new QLabel("none"); },
        [](const Option& o) { return new QLabel(o.name); }, {}, {});
    list.show();
    int i = 0;
    for (auto _ : state) {
        // One keystroke: a narrowing text, then back.
        list.setSearchText((i++ % 2) ? QStringLiteral("number 4") : QStringLiteral("number"));
    }
}
BENCHMARK(BM_DropdownFilterKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_RichTextLarge(benchmark::State& state) {
    QString text;
    while (text.size() < state.range(0)) text += QStringLiteral("Plain words, <b>a bold one</b> and <u>an underlined</u> one. ");
    for (auto _ : state) benchmark::DoNotOptimize(RichTextView::formattedText(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_RichTextLarge)->Arg(200 * 1024)->Unit(benchmark::kMillisecond);

void BM_MeasureOptionWidths(benchmark::State& state) {
    app();
    std::vector<QString> labels;
    for (int i = 0; i < state.range(0); ++i) labels.push_back(QStringLiteral("Filter option %1").arg(i));
    for (auto _ : state) {
        double widest = 0;
        for (const auto& l : labels) widest = std::max(widest, stringWidth(l, NSFont::smallBody()));
        benchmark::DoNotOptimize(widest);
    }
}
BENCHMARK(BM_MeasureOptionWidths)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
