// A thread whose answer is a megabyte, on the Ask page, through the real
// client and the fake backend on 127.0.0.1: 1,000,000 "[" on one line, and
// 1 MB of ordinary words on one line; as the anchor, the same thread with an
// answer of 2,000 characters. Two roads: the page shows another thread and
// the user opens this one ("opened"), and the page is made with this thread
// open, as at a start ("restart"). Counters: the main thread's longest turn
// until the answer is on screen and laid out (how long the window went
// without answering; the goal is under 100 ms), its turns over a frame
// (16 ms), the seconds until then, and the characters the answer holds.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include "QtBench.h"

#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraMessageDelegate.h"
#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/AskVelmoraRootView.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/VelmoraResponseText.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "support/CloudTestSupport.h"
#include "support/ThreadBackend.h"

namespace {

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;

enum Shape { anchor, brackets, words };
enum Road { opened, restart };

QString answerOf(Shape shape) {
    if (shape == brackets) return QString(1000000, u'[');
    const QString sentence = QStringLiteral("The plan for the quarter holds, and the launch moves to May with the team. ");
    if (shape == anchor) return sentence.repeated(27).left(2000);
    return sentence.repeated(1000000 / sentence.size() + 1).left(1000000);
}

QJsonObject message(const QString& id, const QString& role, const QString& text, const QString& date) {
    QJsonObject m{{"id", id}, {"role", role}, {"text", text}, {"date", date}, {"owner", QJsonObject{{"name", "Ada"}, {"is_me", true}}}};
    if (role != "user") m["sources"] = QJsonArray{};
    return m;
}

// The open thread's list when it shows the long thread, laid out.
AskVelmoraCurrentThreadMessagesList* shownList(QWidget& page) {
    for (auto* w : page.findChildren<QWidget*>(QStringLiteral("messagesList"))) {
        auto* list = dynamic_cast<AskVelmoraCurrentThreadMessagesList*>(w);
        if (!list || !list->isVisible() || list->model()->rowCount() != 2) continue;
        if (list->topBar() && list->model()->message(1)->id == "long-answer") return list;
    }
    return nullptr;
}

void BM_LongAnswer(benchmark::State& state) {
    QApplication& app = bench::application("bench_ask_long_answer");
    (void)app;
    style::setAnimationsEnabled(false);
    const auto shape = static_cast<Shape>(state.range(0));
    const auto road = static_cast<Road>(state.range(1));
    for (auto _ : state) {
        test::CloudEnvironment env;
        env.auth->signIn();
        test::ThreadBackend threads(env.backend);
        // The thread opened last is listed first, and open at a start.
        const bool longFirst = road == restart;
        threads.add({.id = "long", .title = "Plan", .updatedAt = longFirst ? "2024-05-02T10:00:00Z" : "2024-05-01T10:00:00Z",
                     .messages = QJsonArray{message("long-question", "user", "What holds?", "2024-05-01T09:00:00Z"),
                                            message("long-answer", "velmora", answerOf(shape), "2024-05-01T09:00:05Z")}});
        threads.add({.id = "other", .title = "Trip", .updatedAt = longFirst ? "2024-05-01T10:00:00Z" : "2024-05-02T10:00:00Z",
                     .messages = QJsonArray{message("q", "user", "Where to?", "2024-05-01T09:00:00Z"),
                                            message("a", "velmora", "To the coast, **in May**.", "2024-05-01T09:00:05Z")}});
        AskVelmoraThreadManager manager(false);
        AskVelmoraViewModel chat(manager);
        std::unique_ptr<AskVelmoraRootView> page;
        double longest = 0;
        int overFrame = 0;
        // One turn of the main thread: its queue's blocks and Qt's events.
        auto turn = [&](const std::function<void()>& work) {
            const auto start = Clock::now();
            work();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            longest = std::max(longest, ms);
            overFrame += ms > 16 ? 1 : 0;
        };
        auto serve = [&] {
            turn([] {
                DispatchQueue::performMainQueueBlocks();
                QApplication::processEvents();
            });
        };
        auto makePage = [&] {
            page = std::make_unique<AskVelmoraRootView>(manager, chat, nullptr);
            page->resize(1100, 800);
            page->show();
        };
        if (road == opened) {
            // The page with the other thread open, settled, before the clock starts.
            makePage();
            const auto until = Clock::now() + std::chrono::seconds(20);
            while (Clock::now() < until && !(manager.currentPartial.value() && manager.currentPartial.value()->id == "other" && page->findChild<QWidget*>("messagesList"))) {
                DispatchQueue::performMainQueueBlocks();
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            longest = 0;
            overFrame = 0;
        }
        const auto start = Clock::now();
        if (road == restart) {
            turn(makePage);
        } else {
            turn([&] {
                const auto list = manager.partials.value()->partials.value();
                const auto found = std::find_if(list.begin(), list.end(), [](const auto& p) { return p->id == "long"; });
                if (found != list.end()) manager.setCurrentPartial(*found);
            });
        }
        AskVelmoraCurrentThreadMessagesList* list = nullptr;
        while (Clock::now() - start < std::chrono::seconds(120)) {
            serve();
            list = shownList(*page);
            if (list && !list->layingOut()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A few more turns: what the last paint left to do.
        for (int i = 0; i < 20; ++i) serve();
        state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["longest_turn_ms"] = longest;
        state.counters["turns_over_16ms"] = overFrame;
        const VelmoraResponseText* text = list ? list->delegate()->answerText(list->model()->index(1)) : nullptr;
        state.counters["shown_chars"] = text ? double(text->text().size()) : 0;
        state.counters["laid_out_chars"] = text ? double(text->charactersLaidOut()) : 0;
        const char* shapes[] = {"anchor: 2,000 characters", "1,000,000 \"[\" on one line", "1 MB of words on one line"};
        const char* roads[] = {"opened", "restart"};
        state.SetLabel(std::string(shapes[shape]) + ", " + roads[road]);
        if (!text) state.SkipWithError("the answer never showed");
        page.reset();
    }
}
BENCHMARK(BM_LongAnswer)
    ->ArgNames({"answer", "road"})
    ->ArgsProduct({{anchor, brackets, words}, {opened, restart}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
