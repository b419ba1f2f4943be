// The chat bar through real keys and clicks against the fake backend's
// streamed answers: Return and the send button, a question held while its
// thread loads, refused questions, stop, the
// controls each kind of thread shows, the sources button with its popover
// and sheet, and "Clear Thread".
#include <QVBoxLayout>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>

#include "AskPageTestSupport.h"
#include "AskTestSupport.h"
#include "Velmora/ask/SourcesPopoverList.h"
#include "Velmora/ui/helpers/Popover.h"
#include "Velmora/ask/ThreadSourcesViews.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Route = ThreadBackend::Route;
using Loading = AskVelmoraViewModel::LoadingState;

namespace {

class ChatBar : public ::testing::Test, public AskPageFixture {
protected:
    void SetUp() override {
        ThreadBackend::Thread mine{.id = "t1", .title = "Trip"};
        mine.messages = QJsonArray{askMessage("q0", "user", "Earlier?"), askMessage("a0", "velmora", "Earlier.")};
        threads.add(mine);
        threads.add({.id = "empty", .title = ""});
        fetchList();
        bar = std::make_unique<AskVelmoraChatBar>(chat);
        bar->resize(800, bar->sizeHint().height());
        bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }
    void open(const std::string& id) {
        for (const auto& p : manager.partials.value()->partials.value()) {
            if (p->id == id) chat.select(p);
        }
        ASSERT_TRUE(drainMainQueue([&] { return chat.thread.value() && chat.thread.value()->id == id; }));
        drainMainQueue();
    }
    // Opens a thread as picking it in the list does, without waiting for it.
    void pick(const std::string& id) {
        for (const auto& p : manager.partials.value()->partials.value()) {
            if (p->id == id) chat.select(p);
        }
    }
    void type(const QString& text) {
        QLineEdit* line = entry(*bar);
        ASSERT_NE(line, nullptr);
        line->setFocus();
        QTest::keyClicks(line, text);
    }
    void pressReturn() { QTest::keyClick(entry(*bar), Qt::Key_Return); }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    bool answered() {
        return drainMainQueue([&] { return chat.queryLoadingState.value().is<Loading::Idle>(); });
    }
    std::vector<QJsonObject> asked() const { return threads.questions(); }

    std::unique_ptr<AskVelmoraChatBar> bar;
};

TEST_F(ChatBar, ReturnAsksTheFieldsQuestionEmptiesTheFieldAndNamesAnUntitledThread) {
    open("empty");
    auto open = ThreadBackend::answer({"Sure."});
    open.keepOpen = true;
    threads.setAnswers({open});
    type("Where is the plan?");
    pressReturn();
    EXPECT_TRUE(chat.queryLoadingState.value().is<Loading::Loading>());
    drainMainQueue();
    EXPECT_TRUE(bar->stopButton()->isVisible());
    EXPECT_FALSE(bar->sendButton()->isVisible());
    EXPECT_EQ(entry(*bar)->text(), "");
    // The accepted question is not kept for the send button.
    EXPECT_EQ(bar->query().text, "");
    ASSERT_TRUE(drainMainQueue([&] { return threads.questions().size() == 1; }));
    chat.stopStreaming();
    drainMainQueue();
    EXPECT_TRUE(bar->sendButton()->isVisible());
    EXPECT_EQ(asked()[0]["question"].toString().trimmed(), "Where is the plan?");
    EXPECT_EQ(chat.partial()->title.value(), "Where is the plan?");

    // Send with an empty field asks nothing: the question is not sent twice.
    const int beeps = application->beeps();
    click(bar->sendButton());
    drainMainQueue();
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_EQ(application->beeps(), beeps + 1);
}

// The thread the user just picked, its details not yet in (select() sends the
// request; nothing comes back until the main queue runs again).
TEST_F(ChatBar, AQuestionSentWhileTheThreadLoadsIsAskedOnceItComes) {
    threads.setAnswers({ThreadBackend::answer({"Here."})});
    pick("empty");
    ASSERT_FALSE(chat.thread.value());
    type("Where is the plan?");
    pressReturn();
    // Held, and the user is told why: the text stays until it is asked.
    EXPECT_EQ(entry(*bar)->text(), "Where is the plan?");
    EXPECT_TRUE(bar->heldNote()->isVisible());
    EXPECT_EQ(bar->heldNote()->text(), "Your question will be sent once the thread has loaded.");
    bar->resize(800, bar->sizeHint().height());
    snapshot(*bar, "chat-bar-question-held");
    ASSERT_TRUE(drainMainQueue([&] { return asked().size() == 1; })) << "the held question was never asked";
    EXPECT_EQ(asked()[0]["question"].toString().trimmed(), "Where is the plan?");
    EXPECT_EQ(chat.thread.value()->id, "empty");
    EXPECT_EQ(entry(*bar)->text(), "");
    EXPECT_FALSE(bar->heldNote()->isVisible());
    EXPECT_EQ(chat.partial()->title.value(), "Where is the plan?");
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked().size(), 1u);
}

TEST_F(ChatBar, AHeldQuestionStaysInTheFieldWhenItCannotBeAsked) {
    struct Case {
        const char* what;
        std::function<void()> before;    // before the thread is picked
        std::function<void()> meanwhile; // after Return, before the details come
        QString left;                    // in the field at the end
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"the thread fails to load", [&] { threads.refuseNext(Route::details, 500); }, nothing, "Held?"},
        {"another thread is picked", nothing, [&] { pick("t1"); }, "Held?"},
        {"the user writes on", nothing, [&] { QTest::keyClicks(entry(*bar), " Or not"); }, "Held? Or not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open("t1");
        entry(*bar)->clear();
        c.before();
        pick("empty");
        type("Held?");
        pressReturn();
        ASSERT_TRUE(bar->heldNote()->isVisible());
        c.meanwhile();
        ASSERT_TRUE(drainMainQueue([&] { return !chat.threadLoadingState.value().is<Loading::Loading>(); }));
        drainMainQueue();
        EXPECT_TRUE(asked().empty());
        EXPECT_EQ(entry(*bar)->text(), c.left);
        EXPECT_FALSE(bar->heldNote()->isVisible());
    }
}

TEST_F(ChatBar, TheSendButtonAsksWhatTheFieldShowsAtOnceAndKeepsIt) {
    FrozenClock clock; // the field's 300 ms report never comes
    open("t1");
    threads.setAnswers({ThreadBackend::answer({"Done."})});
    type("Typed just now");
    click(bar->sendButton());
    ASSERT_TRUE(answered());
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0]["question"].toString().trimmed(), "Typed just now");
    EXPECT_EQ(entry(*bar)->text(), "Typed just now");
    click(bar->sendButton());
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked().size(), 2u);
}

TEST_F(ChatBar, RefusedQuestionsLeaveTheFieldAsItWas) {
    struct Case {
        const char* name;
        bool openThread;
        bool busy;
        QString text;
        int beeps;
    };
    const Case cases[] = {
        {"blank", true, false, "   ", 1},
        {"no thread", false, false, "Anyone?", 0},
        {"no thread, blank", false, false, " ", 1},
        {"answer on its way", true, true, "Next one", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat.select(nullptr);
        drainMainQueue();
        if (c.openThread) open("t1");
        if (c.busy) {
            auto slow = ThreadBackend::answer({"..."});
            slow.keepOpen = true;
            threads.setAnswers({slow});
            ASSERT_TRUE(chat.ask(VmTextFieldQuery::plain(" First"), false, false));
            ASSERT_TRUE(drainMainQueue([&] { return env.backend.openStreams() == 1; }));
        }
        const auto before = asked().size();
        const int beeps = application->beeps();
        entry(*bar)->clear();
        type(c.text);
        pressReturn();
        drainMainQueue();
        EXPECT_EQ(entry(*bar)->text(), c.text);
        EXPECT_EQ(application->beeps() - beeps, c.beeps);
        if (c.busy) {
            EXPECT_TRUE(bar->stopButton()->isVisible());
            chat.stopStreaming();
        }
        drainMainQueue();
        EXPECT_EQ(asked().size(), before);
    }
}

TEST_F(ChatBar, StopDisconnectsTheAnswerAndBringsSendBack) {
    open("t1");
    auto slow = ThreadBackend::answer({"so far"});
    slow.keepOpen = true;
    threads.setAnswers({slow, ThreadBackend::answer({"next"})});
    type("Slow one");
    pressReturn();
    ASSERT_TRUE(drainMainQueue([&] { return env.backend.openStreams() == 1; }));
    ASSERT_TRUE(bar->stopButton()->isVisible());
    click(bar->stopButton());
    drainMainQueue();
    EXPECT_TRUE(bar->sendButton()->isVisible());
    EXPECT_FALSE(bar->stopButton()->isVisible());
    EXPECT_EQ(chat.streamEventSource(), nullptr);
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
    // The stopped stream's end does not end the next question's answer.
    type("Next");
    pressReturn();
    EXPECT_TRUE(chat.queryLoadingState.value().is<Loading::Loading>());
    ASSERT_TRUE(answered());
    EXPECT_EQ(chat.thread.value()->messages.value().back()->text.value(), "next");
}

TEST_F(ChatBar, WhatEachKindOfThreadShows) {
    struct Case {
        const char* name;
        std::optional<ThreadJSON> thread; // none: no thread open
        bool clear, warning, sources;
    };
    const std::string question = "[" + messageJSON("q", "user", "Hi?", "2024-05-01T09:00:00Z") + "]";
    const std::string ref = "[" + referenceJSON("r1") + "]";
    const std::string shared = R"({"name": "Bo", "is_me": false})";
    const Case cases[] = {
        {"none", std::nullopt, false, false, false},
        {"own, empty", ThreadJSON{}, false, false, true},
        {"own, with messages", ThreadJSON{.messages = question}, true, false, true},
        {"shared with sources", ThreadJSON{.owner = shared, .messages = question, .references = ref}, true, false, true},
        {"shared without sources", ThreadJSON{.owner = shared}, false, true, false},
        {"shared without sources, with messages", ThreadJSON{.owner = shared, .messages = question}, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat.thread.send(c.thread ? *AskVelmoraThread::decode(c.thread->json()) : nullptr);
        drainMainQueue();
        EXPECT_EQ(bar->clearButton()->isVisible(), c.clear);
        EXPECT_EQ(bar->warning()->isVisible(), c.warning);
        EXPECT_EQ(bar->bar()->isVisible(), !c.warning);
        EXPECT_EQ(bar->sourcesButton()->isVisible(), c.sources);
        EXPECT_EQ(bar->sendButton()->isVisible(), !c.warning);
    }
    // A shared thread without sources gets the bar once it has one.
    auto thread = *AskVelmoraThread::decode(ThreadJSON{.owner = shared}.json());
    chat.thread.send(thread);
    drainMainQueue();
    snapshot(*bar, "chat-bar-shared-without-sources");
    thread->addReferences({*AskVelmoraThread::Reference::decode(JSON::parse(referenceJSON("r2")))});
    drainMainQueue();
    EXPECT_TRUE(bar->bar()->isVisible());
    EXPECT_EQ(bar->sourcesButton()->countLabel()->text(), "1");
}

TEST_F(ChatBar, TheSourcesButtonCountsOpensItsPopoverAndTheSheet) {
    RecordedEvents events;
    open("t1");
    EXPECT_FALSE(bar->sourcesButton()->countLabel()->isVisible());
    click(bar->sourcesButton());
    ASSERT_TRUE(bar->popover());
    EXPECT_TRUE(bar->shouldDisplayPopover());
    click(bar->sourcesButton());
    auto clicks = events.of(telemetry::Command::threads_paper_clip_clicked);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].second.at("source_exist"), "false");

    auto* list = childOf<SourcesPopoverList>(*bar->popover());
    ASSERT_TRUE(list && list->addSourcesButton());
    click(list->addSourcesButton());
    drainMainQueue();
    EXPECT_FALSE(bar->shouldDisplayPopover());
    EXPECT_TRUE(bar->displaySourceSelectionModal());
    ASSERT_TRUE(bar->sourcesSheet()->sheet());
    // The window behind the sheet is dimmed while it is open, and only then.
    auto backdrops = [&] { return bar->window()->findChildren<QWidget*>(QStringLiteral("sheetBackdrop")); };
    ASSERT_EQ(backdrops().size(), 1u);
    EXPECT_TRUE(backdrops()[0]->isVisible());
    EXPECT_EQ(backdrops()[0]->geometry(), bar->window()->rect());
    // Sources added meanwhile show in the count once the sheet is closed.
    chat.thread.value()->addReferences({*AskVelmoraThread::Reference::decode(JSON::parse(referenceJSON("r1"))),
                                        *AskVelmoraThread::Reference::decode(JSON::parse(referenceJSON("r2")))});
    click(bar->sourcesSheet()->content()->findChild<QWidget*>("close"));
    drainMainQueue();
    EXPECT_FALSE(bar->displaySourceSelectionModal());
    EXPECT_TRUE(backdrops().empty());
    EXPECT_EQ(bar->sourcesButton()->countLabel()->text(), "2");
    EXPECT_TRUE(bar->sourcesButton()->countLabel()->isVisible());
    click(bar->sourcesButton());
    clicks = events.of(telemetry::Command::threads_paper_clip_clicked);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].second.at("source_exist"), "true");
}

TEST_F(ChatBar, TheSourcesPopoverPointsAtItsButtonFromInsideTheWindow) {
    // The bar at the foot of a page, as the Ask page has it.
    QWidget page;
    page.resize(900, 600);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    auto* pageBar = new AskVelmoraChatBar(chat, &page);
    column->addWidget(pageBar);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    open("t1");
    click(pageBar->sourcesButton());
    auto* popover = dynamic_cast<Popover*>(pageBar->popover());
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(drainMainQueue([&] { return popover->isVisible(); }));
    const QRect window(page.mapToGlobal(QPoint(0, 0)), page.size());
    const QRectF card = popover->cardRect().translated(popover->pos());
    EXPECT_TRUE(QRectF(window).contains(card)) << "the card stays inside the window";
    // No room below the bar: it opens above, its arrow on the bottom edge at the button's middle.
    const QRect button(pageBar->sourcesButton()->mapToGlobal(QPoint(0, 0)), pageBar->sourcesButton()->size());
    EXPECT_EQ(popover->arrowEdge(), Popover::Edge::bottom);
    EXPECT_LE(card.bottom() + Popover::arrowSize.height(), button.top());
    EXPECT_NEAR(popover->pos().x() + popover->arrowX(), button.center().x(), 1);
    // Corners are round: the card's corner pixel is not its fill.
    const QImage picture = popover->grab().toImage();
    const QPointF corner = popover->cardRect().topLeft() * picture.devicePixelRatio();
    EXPECT_NE(picture.pixelColor(corner.toPoint()), popover->background());
    snapshot(page, "chat-bar-sources-popover-page");
    snapshot(*popover, "chat-bar-sources-popover");
}

TEST_F(ChatBar, AClickAnywhereOnTheBarFocusesTheField) {
    open("t1");
    auto* frame = bar->findChild<QWidget*>(QStringLiteral("bar"));
    ASSERT_NE(frame, nullptr);
    QLineEdit* line = entry(*bar);
    ASSERT_NE(line, nullptr);
    // The window's first focus may be the field itself (no scroll area takes it): start elsewhere.
    line->clearFocus();
    ASSERT_FALSE(line->hasFocus());
    // On the product mark, and on the padding below the text.
    auto* mark = bar->findChild<QWidget*>(QStringLiteral("productMark"));
    for (QPoint at : {mark->mapTo(frame, mark->rect().center()), QPoint(frame->width() / 3, frame->height() - 4)}) {
        bar->setFocus();
        QTest::mouseClick(frame, Qt::LeftButton, {}, at);
        drainMainQueue();
        EXPECT_TRUE(entry(*bar)->hasFocus()) << at.x() << "," << at.y();
    }
    QTest::keyClicks(QApplication::focusWidget(), "Where?");
    drainMainQueue();
    EXPECT_EQ(entry(*bar)->text(), "Where?");
}

TEST_F(ChatBar, ASharedThreadsPopoverOffersNoAddingSources) {
    ThreadBackend::Thread shared{.id = "s", .title = "Shared", .isMe = false};
    shared.references = QJsonArray{askReference("r1")};
    threads.add(shared);
    fetchList();
    open("s");
    click(bar->sourcesButton());
    ASSERT_TRUE(bar->popover());
    auto* list = childOf<SourcesPopoverList>(*bar->popover());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->addSourcesButton(), nullptr);
    drainMainQueue();
    EXPECT_EQ(list->rowCount(), 1);
}

TEST_F(ChatBar, ClearThreadEmptiesTheThreadAtOnceAndGoesWithTheLastMessage) {
    RecordedEvents events;
    open("t1");
    ASSERT_TRUE(bar->clearButton()->isVisible());
    click(bar->clearButton()->button());
    ASSERT_TRUE(drainMainQueue([&] { return chat.thread.value()->messages.value().empty(); }));
    // The bar hears of the empty thread on the main queue, after the thread itself.
    EXPECT_TRUE(drainMainQueue([&] { return !bar->clearButton()->isVisible(); }));
    EXPECT_EQ(threads.count(Route::clear), 1u);
    const auto all = events.all();
    auto cleared = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.first == telemetry::Command::thread_cleared; });
    auto chatCleared = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.first == telemetry::Command::ask_velmora_chat_cleared; });
    ASSERT_NE(cleared, all.end());
    ASSERT_NE(chatCleared, all.end());
    EXPECT_LT(cleared - all.begin(), chatCleared - all.begin());
}

TEST_F(ChatBar, Gallery) {
    open("t1");
    bar->resize(760, bar->sizeHint().height());
    snapshot(*bar, "chat-bar-with-messages");
    type("What did we decide?");
    snapshot(*bar, "chat-bar-typed");
    chat.select(nullptr);
    drainMainQueue();
    snapshot(*bar, "chat-bar-no-thread");
}

} // namespace
