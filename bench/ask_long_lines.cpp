// Answer lines without a place to break, at the sizes a hostile or broken
// answer reaches: "<" repeated then ">", and "_a" repeated (up to 100,000 and
// 1,000,000 characters). Each is shown in the open thread's message list
// (model, delegate, layout and the first paint, all main-thread time), laid
// out whole by the answer's text, shown in a read-only text view, and parsed
// alone, as one line and as a paragraph of lines short enough to be parsed. Counters: ns_per_char, which
// stays flat when the time grows linearly with the length; the fitted
// complexity is printed under each family.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "AskBench.h"
#include "QtBench.h"

#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ask/VelmoraResponseText.h"
#include "Velmora/ui/controls/InlineMarkdown.h"
#include "Velmora/ui/controls/VmTextView.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;

QApplication& app() { return velmora::bench::application("bench_ask_long_lines"); }

enum Shape { angles, underscores };

// `length` characters: "<" then one ">", or "_a" repeated.
QString line(Shape shape, qsizetype length) {
    if (shape == angles) return QString(length - 1, u'<') + u'>';
    return QStringLiteral("_a").repeated(length / 2);
}

void report(benchmark::State& state, Clock::duration spent, qsizetype length) {
    const double seconds = std::chrono::duration<double>(spent).count();
    state.SetIterationTime(seconds);
    state.counters["ns_per_char"] = seconds * 1e9 / double(length);
    state.SetComplexityN(length);
}

// The answer in a thread's message list, shown and painted once.
void showInList(benchmark::State& state, Shape shape) {
    app();
    style::setAnimationsEnabled(false);
    const QString text = line(shape, state.range(0));
    for (auto _ : state) {
        auto answer = std::make_shared<VelmoraResponseMessage>(text.toStdString(), std::vector<VelmoraResponseSource>{},
                                                               VelmoraResponseMessage::RequestState::ended);
        bench::MessageList list(bench::threadOf({answer}));
        const auto start = Clock::now();
        list.view.setModel(&list.messages);
        list.view.show();
        QApplication::processEvents();
        list.view.viewport()->repaint();
        report(state, Clock::now() - start, text.size());
    }
}

void BM_ShowAnswerOfAngles(benchmark::State& state) { showInList(state, angles); }
void BM_ShowAnswerOfUnderscores(benchmark::State& state) { showInList(state, underscores); }

// The answer's text alone: parsed, written and laid out at the row's width.
void layOut(benchmark::State& state, Shape shape) {
    app();
    const QString text = line(shape, state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        VelmoraResponseText shown(text, 520, NSFont::body(), style::color("dark-body"));
        shown.layOutAll();
        benchmark::DoNotOptimize(shown.textHeight());
        report(state, Clock::now() - start, text.size());
    }
}

void BM_LayOutLineOfAngles(benchmark::State& state) { layOut(state, angles); }
void BM_LayOutLineOfUnderscores(benchmark::State& state) { layOut(state, underscores); }

// The same line in a read-only text view, made, measured and shown.
void showInTextView(benchmark::State& state, Shape shape) {
    app();
    const QString text = line(shape, state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        VmTextView view(text, 520, NSFont::body(), style::color("dark-body"), std::nullopt, {});
        view.show();
        QApplication::processEvents();
        view.viewport()->repaint();
        report(state, Clock::now() - start, text.size());
    }
}

void BM_TextViewLineOfAngles(benchmark::State& state) { showInTextView(state, angles); }
void BM_TextViewLineOfUnderscores(benchmark::State& state) { showInTextView(state, underscores); }

// The parse alone: the whole line (past the parsed length it stands as it
// is), and the same characters as a paragraph of lines that are parsed.
void parse(benchmark::State& state, Shape shape, bool paragraph) {
    QString text = line(shape, state.range(0));
    if (paragraph) {
        for (qsizetype at = maxMarkdownLine; at < text.size(); at += maxMarkdownLine + 1) text.insert(at, u'\n');
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(parseInlineMarkdown(text));
        report(state, Clock::now() - start, text.size());
    }
}

// Lengths from an eighth of the largest, the size, up to it.
void anglesLengths(benchmark::internal::Benchmark* b) {
    for (qsizetype n = 12500; n <= 100000; n *= 2) b->Arg(n);
}
void underscoresLengths(benchmark::internal::Benchmark* b) {
    for (qsizetype n = 125000; n <= 1000000; n *= 2) b->Arg(n);
}

BENCHMARK(BM_ShowAnswerOfAngles)->Apply(anglesLengths)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ShowAnswerOfUnderscores)->Apply(underscoresLengths)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_LayOutLineOfAngles)->Apply(anglesLengths)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_LayOutLineOfUnderscores)->Apply(underscoresLengths)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TextViewLineOfAngles)->Apply(anglesLengths)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TextViewLineOfUnderscores)->Apply(underscoresLengths)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(parse, angles_line, angles, false)->Apply(anglesLengths)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(parse, angles_paragraph, angles, true)->Apply(anglesLengths)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(parse, underscores_line, underscores, false)->Apply(underscoresLengths)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(parse, underscores_paragraph, underscores, true)->Apply(underscoresLengths)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
