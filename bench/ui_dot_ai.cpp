// The dot's AI widgets at the sizes they meet, against the fake backend's
// real server-sent events: a summary of 5,000 chunks of 20 characters sent
// 2 ms apart (main-thread time per chunk early and at 100 KB, peak memory),
// the highlighter from the click to the request's first byte (and the longest
// the main thread was held meanwhile), and text generation streaming a new
// answer under 50 and 5,000 finished ones of 2 KB.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

#include "QtBench.h"

#include "Platform/sim/SimulatedPasteboard.h"
#include "Velmora/dot/TextSelectionOption.h"
#include "Velmora/dot/widgets/AnswerViews.h"
#include "Velmora/dot/widgets/DotAIWidgets.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/KeyEvents.h"
#include "Zudevoz/capture/DORManager.h"
#include "support/CloudTestSupport.h"
#include "support/ZidozerivBackend.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

QApplication& app() { return velmora::bench::application("bench_ui_dot_ai"); }

long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

QStringList chunks(int count, int length) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QString piece = QString("w%1 ").arg(i % 1000).leftJustified(length - 1, 'x') + ((i % 12 == 11) ? "\n" : " ");
        out << piece.left(length);
    }
    return out;
}

// Serves the main thread until `done`, timing each turn that took in `counted`
// new chunks: the time per chunk of that turn goes into `perChunk`.
void serve(const std::function<bool()>& done, const std::function<int()>& counted, std::vector<double>& perChunk, double& longest) {
    int seen = counted();
    while (!done()) {
        const auto start = Clock::now();
        DispatchQueue::performMainQueueBlocks();
        QApplication::processEvents();
        const double ms = Ms(Clock::now() - start).count();
        longest = std::max(longest, ms);
        const int now = counted();
        for (int i = seen; i < now; ++i) perChunk.push_back(ms / (now - seen));
        seen = now;
    }
}

double average(const std::vector<double>& values, std::size_t from, std::size_t to) {
    if (values.empty()) return 0;
    to = std::min(to, values.size());
    from = std::min(from, to);
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += values[i];
    return to > from ? sum / double(to - from) : 0;
}

std::shared_ptr<zudevoz::DOR> document() {
    zudevoz::DOR::Fields f;
    f.id = "bench";
    f.title = "Quarterly plan";
    f.type = zudevoz::DOR::DORType::web;
    f.application = "Notes";
    f.data = JSON::makeDictionary({{"extracted", JSON(std::string(20000, 'a'))}});
    f.deepLink = QUrl("https://example.com/plan");
    return std::make_shared<zudevoz::DOR>(std::move(f));
}

void BM_SummaryStream(benchmark::State& state) {
    app();
    style::setAnimationsEnabled(false);
    test::CloudEnvironment env;
    env.auth->signIn();
    test::ZidozerivBackend ops(env.backend);
    zudevoz::DORManager::frontmostDORSubject().send(document());
    constexpr int count = 5000;
    for (auto _ : state) {
        ops.setAnswers({test::ZidozerivBackend::stream(chunks(count, 20), 2)});
        auto model = std::make_shared<SummarizerViewModel>();
        int received = 0;
        auto sub = model->result.sink([&](const AnswerState& s) { received += s.is<AnswerState::Success>() ? 1 : 0; });
        SummarizeWidget widget(model, {});
        widget.resize(340, 560);
        widget.show();
        std::vector<double> perChunk;
        double longest = 0;
        serve([&] { return model->isFullResponse.value() || model->result.value().is<AnswerState::Error>(); },
              [&] { return received; }, perChunk, longest);
        state.counters["first500_ms_per_chunk"] = average(perChunk, 0, 500);
        state.counters["last500_ms_per_chunk"] = average(perChunk, perChunk.size() - std::min<std::size_t>(500, perChunk.size()), perChunk.size());
        state.counters["longest_turn_ms"] = longest;
        state.counters["chunks"] = double(perChunk.size());
        state.counters["text_KB"] = double(widget.answerView()->answer().size()) / 1000.0;
    }
    state.counters["peak_MiB"] = double(peakKiB()) / 1024.0;
    zudevoz::DORManager::frontmostDORSubject().send(nullptr);
}
BENCHMARK(BM_SummaryStream)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HighlighterFirstByte(benchmark::State& state) {
    app();
    style::setAnimationsEnabled(false);
    test::CloudEnvironment env;
    env.auth->signIn();
    test::ZidozerivBackend ops(env.backend);
    auto pasteboard = platform::sim::SimulatedPasteboard::install();
    std::atomic<Clock::rep> firstByte{0};
    env.backend.on("POST", "/v1/zidozeriv/explain", [&](const test::FakeBackend::Request&) {
        firstByte = Clock::now().time_since_epoch().count();
        return test::ZidozerivBackend::stream({"ok"});
    });
    for (auto _ : state) {
        firstByte = 0;
        // The frontmost application's copy: whatever Command-C finds, here a fixed text.
        NSPasteboard::copy(*pasteboard, "before");
        auto option = std::make_shared<TextSelectionOptionViewModel>(TextSelectionOption{"id", "Explain", "explain", {}}, "bench");
        TextSelectionResultView view(option);
        view.resize(308, 400);
        const auto click = Clock::now();
        view.show();  // runs the operation
        // The selection the application copies once Command-C reaches it (50 ms after the click).
        std::thread([pasteboard] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            NSPasteboard::copy(*pasteboard, "selected words");
        }).detach();
        std::vector<double> unused;
        double longest = 0;
        serve([&] { return firstByte.load() != 0 || option->responseState.value().is<AnswerState::Error>(); }, [] { return 0; }, unused,
              longest);
        const auto arrived = Clock::time_point(Clock::duration(firstByte.load()));
        state.counters["click_to_first_byte_ms"] = firstByte ? Ms(arrived - click).count() : -1;
        state.counters["longest_main_turn_ms"] = longest;
        serve([&] { return option->isFullResponse.value() || option->responseState.value().is<AnswerState::Error>(); }, [] { return 0; },
              unused, longest);
    }
}
BENCHMARK(BM_HighlighterFirstByte)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GenerationUnderHistory(benchmark::State& state) {
    app();
    style::setAnimationsEnabled(false);
    test::CloudEnvironment env;
    env.auth->signIn();
    test::ZidozerivBackend ops(env.backend);
    for (auto _ : state) {
        auto model = ZidozerivAiGenerateViewModel::make("bench");
        std::vector<ZidozerivAiGenerateViewModel::PreviousResponses> history;
        for (int i = 0; i < state.range(0); ++i) {
            history.push_back({"h" + std::to_string(i), VmTextFieldQuery::plain("Prompt " + std::to_string(i)),
                               chunks(100, 20).join("").toStdString()});
        }
        model->previousResponses.send(history);
        ZidozerivResponseView view(model, [] { return VmTextFieldQuery::plain("Now"); }, {}, {});
        view.resize(308, 478);
        const auto shown = Clock::now();
        view.show();
        DispatchQueue::performMainQueueBlocks();
        QApplication::processEvents();
        state.counters["first_show_ms"] = Ms(Clock::now() - shown).count();
        ops.setAnswers({test::ZidozerivBackend::stream(chunks(500, 20), 2)});
        int received = 0;
        auto sub = model->responseState.sink([&](const AnswerState& s) { received += s.is<AnswerState::Success>() ? 1 : 0; });
        model->generate(VmTextFieldQuery::plain("Now"), false, false);
        std::vector<double> perChunk;
        double longest = 0;
        serve([&] { return model->streamEnded.value(); }, [&] { return received; }, perChunk, longest);
        state.counters["ms_per_chunk"] = average(perChunk, 0, perChunk.size());
        state.counters["last100_ms_per_chunk"] = average(perChunk, perChunk.size() - std::min<std::size_t>(100, perChunk.size()), perChunk.size());
        state.counters["longest_turn_ms"] = longest;
    }
    state.counters["peak_MiB"] = double(peakKiB()) / 1024.0;
}
BENCHMARK(BM_GenerationUnderHistory)->Arg(50)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
