// A streamed Ask answer as fast as the local network gives it: 2,000 events of
// 1,000 characters into the open thread, shown by its message list, through
// the real client and the fake backend on 127.0.0.1. The main thread's
// longest turn (how long the window went without answering), its turns over
// a frame (16 ms), the peak resident growth, and the characters shown. Four
// runs of one binary: the stream's bounds as shipped; merged as shipped but
// with room for the whole answer; as the anchor, bounds so wide that every
// event reaches the window alone and nothing is cut (each event is a
// paragraph); and one event of a single letter just under the stream's
// backlog, as shipped.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include "QtBench.h"
#include "OpenThread.h"
#include "SelfStatus.h"

#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/StreamedText.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/StreamedReplies.h"
#include "support/ThreadBackend.h"

namespace {

using velmora::bench::resetPeak;
using velmora::bench::statusKiB;

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;

void BM_AnswerFlood(benchmark::State& state) {
    QApplication& app = bench::application("bench_ask_stream_flood");
    (void)app;
    style::setAnimationsEnabled(false);
    const auto shipped = cloud::StreamedText::defaultLimits();
    auto limits = shipped;
    if (state.range(0) == 1) limits.maxBytes = 4 << 20;
    if (state.range(0) == 2) limits = {.maxBytes = std::size_t(1) << 40, .mergeSeconds = 0, .idleSeconds = 1e9, .totalSeconds = 1e9};
    cloud::StreamedText::setDefaultLimits(limits);
    for (auto _ : state) {
        test::CloudEnvironment env;
        env.auth->signIn();
        test::ThreadBackend threads(env.backend);
        threads.add({.id = "t1", .title = "Plan", .updatedAt = "2024-05-01T10:00:00Z"});
        const QString fragment = QString("The plan for the **quarter** holds; ").repeated(28).left(998) + "\n\n";
        if (state.range(0) == 3) {
            // One event just under the stream's 8 MiB backlog, of one letter.
            threads.setAnswers({test::ThreadBackend::answer({QString(8 * 1024 * 1024 - 1024, u'a')})});
        } else {
            threads.setAnswers({test::repeated(test::ThreadBackend::event(test::ThreadBackend::eventData(fragment)), 2000)});
        }
        bench::OpenThread open;
        auto& [manager, chat, partial, list] = open;

        resetPeak();
        const long before = statusKiB("VmRSS:");
        chat.ask(VmTextFieldQuery::plain("What holds?"), false, false);
        const auto start = Clock::now();
        double longest = 0;
        int overFrame = 0, turns = 0, longestAt = 0;
        while (!chat.queryLoadingState.value().is<AskVelmoraViewModel::LoadingState::Idle>() &&
               Clock::now() - start < std::chrono::minutes(5)) {
            const auto turn = Clock::now();
            DispatchQueue::performMainQueueBlocks();
            QApplication::processEvents();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - turn).count();
            if (ms > longest) longestAt = turns;
            longest = std::max(longest, ms);
            overFrame += ms > 16 ? 1 : 0;
            ++turns;
        }
        state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["longest_turn_ms"] = longest;
        state.counters["turns_over_16ms"] = overFrame;
        state.counters["turns"] = turns;
        state.counters["longest_turn_index"] = longestAt;
        state.counters["peak_growth_MiB"] = double(statusKiB("VmHWM:") - before) / 1024.0;
        const auto answer = std::dynamic_pointer_cast<VelmoraResponseMessage>(chat.thread.value()->messages.value().back());
        state.counters["shown_chars"] = answer ? double(answer->text.value().size()) : 0;
        const char* labels[] = {"as shipped", "merged, room for all", "anchor: every event shown, no cap", "one event of almost 8 MiB of one letter, as shipped"};
        state.SetLabel(labels[state.range(0)]);
    }
    cloud::StreamedText::setDefaultLimits(shipped);
}
BENCHMARK(BM_AnswerFlood)->ArgName("run")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
