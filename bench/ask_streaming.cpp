// An answer streamed into the open thread's message list, as the Ask page
// shows it (the list, its delegate, the editors of its rows, painting): the
// main thread's time per event, at the start of the answer and around its
// 5,000th event, for an answer of long paragraphs and one of many short
// lines; and one paragraph of 10,000 characters, and one of 100,000,
// streamed alone. Each event
// adds ten characters. The thread holds 40 earlier messages.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QListView>
#include <benchmark/benchmark.h>

#include "QtBench.h"

#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ask/VmThreads.h"
#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;

constexpr int kChunk = 10;

long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// A sentence of an answer, now and then with a bold phrase or a citation.
std::string sentence(int n) {
    std::string s = "Sentence " + std::to_string(n) + " says what the ";
    if (n % 3 == 0) {
        s += "**quarterly plan** holds";
    } else {
        s += "plan holds for the team";
    }
    if (n % 4 == 0) s += " [" + std::to_string(n % 10) + "](citation:ref-" + std::to_string(n % 10) + ")";
    return s + ". ";
}

// Paragraphs of about 2,000 characters, a blank line between them.
std::string longParagraphs(std::size_t size) {
    std::string text, paragraph;
    for (int n = 0; text.size() < size; ++n) {
        paragraph += sentence(n);
        if (paragraph.size() >= 2000) {
            text += paragraph + "\n\n";
            paragraph.clear();
        }
    }
    return (text + paragraph).substr(0, size);
}

// Lines of 40 to 80 characters, with no blank line.
std::string shortLines(std::size_t size) {
    std::string text;
    for (int n = 0; text.size() < size; ++n) {
        text += "- Item " + std::to_string(n) + ": the **plan** for week " + std::to_string(n % 52);
        if (n % 5 == 0) text += " [" + std::to_string(n % 10) + "](citation:ref-" + std::to_string(n % 10) + ")";
        text += "\n";
    }
    return text.substr(0, size);
}

// One paragraph without a line break.
std::string oneParagraph(std::size_t size) {
    std::string text;
    for (int n = 0; text.size() < size; ++n) text += sentence(n);
    return text.substr(0, size);
}

struct Thread {
    std::shared_ptr<VelmoraResponseMessage> answer;
    AskVelmoraThreadPtr thread;
    AskVelmoraThreadPartialPtr partial;
};

Thread makeThread() {
    std::vector<VelmoraResponseSource> sources;
    for (int i = 0; i < 10; ++i) {
        VelmoraResponseSource s;
        s.id = "s" + std::to_string(i);
        s.title = "Source " + std::to_string(i);
        s.referenceId = "ref-" + std::to_string(i);
        s.type = VelmoraResponseSource::Snapshot{};
        sources.push_back(s);
    }
    std::vector<AskVelmoraMessagePtr> messages;
    for (int i = 0; i < 20; ++i) {
        messages.push_back(std::make_shared<UserMessage>(VmTextFieldQuery::plain("What changed in week " + std::to_string(i) + "?")));
        messages.push_back(std::make_shared<VelmoraResponseMessage>(longParagraphs(600), sources, VelmoraResponseMessage::RequestState::ended));
    }
    messages.push_back(std::make_shared<UserMessage>(VmTextFieldQuery::plain("And now?")));
    Thread t;
    t.answer = std::make_shared<VelmoraResponseMessage>("", sources, VelmoraResponseMessage::RequestState::streaming);
    messages.push_back(t.answer);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AskVelmoraThread::Owner owner;
    owner.name = "Ada";
    owner.isMe = true;
    t.thread = std::make_shared<AskVelmoraThread>("t", "Plan", false, owner, VmThreadsLinks{}, messages,
                                                  std::vector<AskVelmoraThread::Reference>{}, std::vector<AskVelmoraThread::Invite>{}, now);
    t.partial = std::make_shared<AskVelmoraThreadPartial>("t", "Plan", now, false, owner);
    return t;
}

double average(const std::vector<double>& ms, std::size_t from, std::size_t to) {
    to = std::min(to, ms.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += ms[i];
    return to > from ? sum / double(to - from) : 0;
}

// Streams `full` into the list, one event of ten characters at a time, and
// reports the mean time of an event over `window` events at the start and
// from `late` on.
void stream(benchmark::State& state, const std::string& full, std::size_t late, std::size_t window) {
    QApplication& app = velmora::bench::application("bench_ask_streaming");
    (void)app;
    style::setAnimationsEnabled(false);
    for (auto _ : state) {
        Thread t = makeThread();
        AskVelmoraThreadManager manager(false);
        AskVelmoraViewModel chat(manager);
        AskVelmoraCurrentThreadMessagesList list(Binding<bool>{[] { return false; }, [](bool) {}},
                                                 Binding<bool>{[] { return false; }, [](bool) {}}, t.thread, t.partial, true, chat);
        list.resize(620, 700);
        list.show();
        for (int i = 0; i < 5; ++i) {
            DispatchQueue::performMainQueueBlocks();
            QApplication::processEvents();
        }
        const std::size_t events = (full.size() + kChunk - 1) / kChunk;
        std::vector<double> ms, textMs;
        ms.reserve(events);
        textMs.reserve(events);
        for (std::size_t e = 0; e < events; ++e) {
            const std::string text = full.substr(0, (e + 1) * kChunk);
            const auto start = Clock::now();
            t.answer->text.send(text);
            DispatchQueue::performMainQueueBlocks();
            textMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            QApplication::processEvents();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        state.counters["start_ms"] = average(ms, 0, window);
        state.counters["late_ms"] = average(ms, late, late + window);
        state.counters["late_over_start"] = state.counters["late_ms"] / state.counters["start_ms"];
        // Of which the text's own update (parse, document, heights), before the list lays out and paints.
        state.counters["start_text_ms"] = average(textMs, 0, window);
        state.counters["late_text_ms"] = average(textMs, late, late + window);
        state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
        state.counters["over_4ms"] = double(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 4; }));
        state.counters["events"] = double(events);
    }
    state.counters["peak_MiB"] = double(peakKiB()) / 1024.0;
}

// 5,100 events: the first 100 and the 100 from the 5,000th on.
void BM_StreamLongParagraphs(benchmark::State& state) { stream(state, longParagraphs(5100 * kChunk), 5000, 100); }
void BM_StreamShortLines(benchmark::State& state) { stream(state, shortLines(5100 * kChunk), 5000, 100); }
// 1,000 events: the first 100 and the last 100.
void BM_StreamOneParagraphOf10KB(benchmark::State& state) { stream(state, oneParagraph(10000), 900, 100); }
// 10,000 events: the first 100 and the last 100.
void BM_StreamOneParagraphOf100KB(benchmark::State& state) { stream(state, oneParagraph(100000), 9900, 100); }

BENCHMARK(BM_StreamLongParagraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamShortLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamOneParagraphOf10KB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamOneParagraphOf100KB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
