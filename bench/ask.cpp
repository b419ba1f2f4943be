// The Ask chat at the sizes it meets: an answer streamed into the message list (main
// thread time per event, early and late, frames a 60 Hz screen would miss,
// peak memory), a thread's details decoded (30 messages of 20 sources, 50
// invites), and a list of 2,000 threads decoded, sorted and repositioned.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QListView>
#include <benchmark/benchmark.h>

#include "AskBench.h"
#include "QtBench.h"

#include "Platform/sim/SimulatedClock.h"
#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ask/AskVelmoraMessageDelegate.h"
#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/VmThreads.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;

QApplication& app() { return velmora::bench::application("bench_ask"); }

long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// 4,000 characters on 60 lines with 10 citations.
QString streamedAnswer() {
    QString text;
    for (int line = 0; text.size() < 4000; ++line) {
        QString row = QStringLiteral("Line %1 of the answer says what the **plan** holds").arg(line);
        if (line % 6 == 0) row += QStringLiteral(" [%1](citation:ref-%1)").arg(line / 6);
        text += row + QStringLiteral("\n");
    }
    return text.left(4000);
}

// Each event appends about ten characters; the view follows on the main
// thread. The time of one event is what the main thread spends on it.
void BM_AnswerStreaming(benchmark::State& state) {
    app();
    style::setAnimationsEnabled(false);
    const QString full = streamedAnswer();
    constexpr int events = 400;
    const int step = static_cast<int>(full.size()) / events;
    for (auto _ : state) {
        std::vector<VelmoraResponseSource> sources;
        for (int i = 0; i < 10; ++i) {
            VelmoraResponseSource s;
            s.id = "s" + std::to_string(i);
            s.title = "Source " + std::to_string(i);
            s.referenceId = "ref-" + std::to_string(i);
            s.type = VelmoraResponseSource::Snapshot{};
            sources.push_back(s);
        }
        auto answer = std::make_shared<VelmoraResponseMessage>("", sources, VelmoraResponseMessage::RequestState::streaming);
        // The message list's parts: each event is a dataChanged on the answer's row.
        bench::MessageList list(bench::threadOf({answer}));
        QListView& view = list.view;
        view.setModel(&list.messages);
        QObject::connect(&list.messages, &QAbstractItemModel::dataChanged, &view, [&](const QModelIndex& at) {
            Q_EMIT list.delegate.sizeHintChanged(at);
            view.scrollToBottom();
        });
        view.show();
        QApplication::processEvents();

        std::vector<double> ms, model;
        ms.reserve(events);
        std::string text;
        for (int e = 0; e < events; ++e) {
            const auto start = Clock::now();
            text = full.left(step * (e + 1)).toStdString();
            answer->text.send(text);
            DispatchQueue::performMainQueueBlocks();
            model.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            QApplication::processEvents();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        auto average = [&](int from, int to) {
            double sum = 0;
            for (int i = from; i < to; ++i) sum += ms[static_cast<std::size_t>(i)];
            return sum / (to - from);
        };
        state.counters["first40_ms"] = average(0, 40);
        state.counters["mid40_ms"] = average(events / 2, events / 2 + 40);
        state.counters["last40_ms"] = average(events - 40, events);
        double lateModel = 0;
        for (int i = events - 40; i < events; ++i) lateModel += model[static_cast<std::size_t>(i)] / 40;
        state.counters["last40_text_ms"] = lateModel;
        state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
        // At 50 events a second a frame is missed when an event holds the thread past 16.7 ms.
        state.counters["dropped_frames"] = double(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 1000.0 / 60; }));
    }
    state.counters["peak_MiB"] = double(peakKiB()) / 1024.0;
}
BENCHMARK(BM_AnswerStreaming)->Iterations(3)->Unit(benchmark::kMillisecond);

std::string sourceText(int m, int s) {
    return R"({"id": "s)" + std::to_string(m) + "-" + std::to_string(s) + R"(", "type": "snapshot", "title": "Quarterly plan )" +
           std::to_string(s) + R"(", "date": "2024-05-01T10:00:00.000Z", "application": "com.apple.Safari", "deep_link": "https://example.com/)" +
           std::to_string(s) + R"(", "reference_id": "ref-)" + std::to_string(s) + R"(", "screenshot_blob_id": "b)" + std::to_string(s) + "\"}";
}

std::string detailsText() {
    std::string messages;
    for (int m = 0; m < 30; ++m) {
        if (m) messages += ",";
        const bool user = m % 2 == 0;
        messages += R"({"id": "m)" + std::to_string(m) + R"(", "role": ")" + (user ? "user" : "velmora") +
                    R"(", "text": "Some text of the message that is long enough to matter, with **bold** and a [link](citation:ref-1).", "date": "2024-05-01T10:)" +
                    (m < 10 ? "0" : "") + std::to_string(m) + R"(:00Z", "owner": {"name": "Ada", "is_me": true})";
        if (!user) {
            messages += R"(, "sources": [)";
            for (int s = 0; s < 20; ++s) messages += (s ? "," : "") + sourceText(m, s);
            messages += "]";
        }
        messages += "}";
    }
    std::string invites;
    for (int i = 0; i < 50; ++i) {
        invites += (i ? "," : "") + std::string(R"({"email": "person)") + std::to_string(i) + R"(@example.com", "state": "pending", "user": {"id": "u)" +
                   std::to_string(i) + "\"}}";
    }
    return R"({"thread": {"id": "t1", "title": "Plan", "u_at": "2024-05-01T10:00:00Z", "pinned": false, "owner": {"name": "Ada", "is_me": true}, "messages": [)" +
           messages + R"(], "references": []}, "invites": [)" + invites + R"(], "links": {"next": "n"}})";
}

void BM_ThreadDetailsDecode(benchmark::State& state) {
    const std::string text = detailsText();
    for (auto _ : state) {
        auto thread = AskVelmoraThread::decode(JSON::parse(text));
        benchmark::DoNotOptimize(thread);
        if (!thread) state.SkipWithError("the details did not decode");
    }
    state.counters["KiB"] = double(text.size()) / 1024.0;
}
BENCHMARK(BM_ThreadDetailsDecode)->Unit(benchmark::kMillisecond);

std::string pageText(int count) {
    std::string threads;
    for (int i = 0; i < count; ++i) {
        const int minute = i % 60, hour = (i / 60) % 24, day = 1 + (i / 1440) % 28;
        char date[32];
        std::snprintf(date, sizeof date, "2024-05-%02dT%02d:%02d:00Z", day, hour, minute);
        threads += (i ? "," : "") + std::string(R"({"id": "t)") + std::to_string(i) + R"(", "title": "Thread )" + std::to_string(i) +
                   R"(", "u_at": ")" + date + R"(", "pinned": )" + (i % 4 == 0 ? "true" : "false") +
                   R"(, "owner": {"name": "Ada", "is_me": true}})";
    }
    return R"({"threads": [)" + threads + R"(], "links": {}})";
}

// Decoding, then sorting as the list shows it, then moving one entry after a
// question; the frozen clock counts the timers that idle entries hold.
void BM_Partials2000(benchmark::State& state) {
    app();
    auto clock = platform::sim::SimulatedClock::current();
    clock->freeze();
    const std::string text = pageText(2000);
    double decodeMs = 0, sortMs = 0, repositionMs = 0;
    std::size_t timers = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto page = VmThreads::decode(JSON::parse(text));
        auto decoded = Clock::now();
        auto list = (*page)->partials.value();
        AskVelmoraThreadManager::sortPartials(list);
        (*page)->partials.send(list);
        auto sorted = Clock::now();
        for (int i = 0; i < 50; ++i) {
            const auto& moved = list[static_cast<std::size_t>(1000 + i)];
            moved->updatedAt.send(clockNow());
            (*page)->reposition(moved->id);
        }
        auto repositioned = Clock::now();
        decodeMs += std::chrono::duration<double, std::milli>(decoded - start).count();
        sortMs += std::chrono::duration<double, std::milli>(sorted - decoded).count();
        repositionMs += std::chrono::duration<double, std::milli>(repositioned - sorted).count() / 50;
        timers = std::max(timers, clock->pendingTimers());
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = decodeMs / n;
    state.counters["sort_ms"] = sortMs / n;
    state.counters["reposition_ms"] = repositionMs / n;
    state.counters["idle_timers"] = double(timers);
    clock->resume();
}
BENCHMARK(BM_Partials2000)->Unit(benchmark::kMillisecond);

} // namespace
