// The answer view driven by the fake backend's real server-sent events: its
// three states, the text growing line by line, citation links and their
// previews, other links, scrolling, and the action row.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include "AskTestSupport.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/SourcePopoverImagePreview.h"
#include "Velmora/ask/VelmoraResponseMessageView.h"
#include "Velmora/ask/VelmoraResponseTextView.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/CloudTestSupport.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/ThreadBackend.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using RequestState = VelmoraResponseMessage::RequestState;

namespace {

constexpr double kWidth = 560;

const QString kAnswer = QStringLiteral(
    "The **quarterly plan** moves the launch to May [1](citation:ref-s1).\n"
    "\n"
    "# Not a heading\n"
    "Notes from the standup [2](citation:ref-s2) and the page [3](citation:ref-s3).");

QJsonArray answerSources() {
    return QJsonArray{ThreadBackend::source("s1", "snapshot", "Quarterly <b>plan</b>", "shot-1"),
                      ThreadBackend::source("s2", "transcript", "Standup"), ThreadBackend::source("s3", "snapshot", "Page without picture")};
}

// A list holding answer views in a scroll area, with the flags the views share.
struct AnswerList {
    AnswerList() {
        scroll.setFixedSize(620, 500);
        scroll.setWidgetResizable(true);
        scroll.setWidget(&content);
        column = new QVBoxLayout(&content);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);
        column->addStretch();
    }
    AnswerListState state() {
        return {{[this] { return scrolling; },
                 [this](bool v) {
                     scrolling = v;
                     if (v) ++scrollReactions;
                 }},
                {[this] { return atBottom; }, [](bool) {}},
                [this] { ++scrolledToBottom; }};
    }
    VelmoraResponseMessageView* add(std::shared_ptr<VelmoraResponseMessage> answer, std::vector<VmTooltipOption>* picked = nullptr) {
        auto* view = new VelmoraResponseMessageView(std::move(answer), state(), kWidth, [picked](VmTooltipOption o) {
            if (picked) picked->push_back(o);
        });
        column->insertWidget(column->count() - 1, view);
        return view;
    }

    QScrollArea scroll;
    QWidget content;
    QVBoxLayout* column;
    bool scrolling = false;
    bool atBottom = true;
    int scrollReactions = 0;
    int scrolledToBottom = 0;
};

class AnswerView : public ::testing::Test {
protected:
    void SetUp() override {
        useSourceResources();
        style::setAnimationsEnabled(false);
        env.auth->signIn();
        workspace = platform::sim::SimulatedWorkspace::install();
        threads.add({.id = "t1", .title = "Plan"});
        manager.getThreads(std::nullopt, false);
        ASSERT_TRUE(drainMainQueue([&] { return manager.currentPartial.value() != nullptr; }));
        chat.select(manager.currentPartial.value());
        ASSERT_TRUE(drainMainQueue([&] { return chat.thread.value() != nullptr; }));
    }
    std::shared_ptr<VelmoraResponseMessage> ask(FakeBackend::Reply reply) {
        threads.setAnswers({std::move(reply)});
        EXPECT_TRUE(chat.ask(VmTextFieldQuery::plain(" What changed?"), false, false));
        return std::dynamic_pointer_cast<VelmoraResponseMessage>(chat.thread.value()->messages.value().back());
    }
    std::shared_ptr<VelmoraResponseMessage> answered(const QString& text = kAnswer) {
        auto answer = ask(ThreadBackend::answer({text}, answerSources()));
        EXPECT_TRUE(drainMainQueue([&] { return answer->requestState.value() == RequestState::ended; }));
        return answer;
    }
    void show(AnswerList& list) {
        list.scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.scroll));
        drainMainQueue();
    }
    // The middle of the link whose address holds `href`, in the text view.
    static QPoint linkPoint(VelmoraResponseTextView& text, const QString& href) {
        for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.charFormat().isAnchor() || !f.charFormat().anchorHref().contains(href)) continue;
                QTextCursor cursor(text.document());
                cursor.setPosition(f.position() + f.length() / 2);
                return text.cursorRect(cursor).center();
            }
        }
        return {};
    }

    CloudEnvironment env;
    ThreadBackend threads{env.backend};
    AskVelmoraThreadManager manager{false};
    AskVelmoraViewModel chat{manager};
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
};

TEST_F(AnswerView, LoadingThenStreamingThenEndedFollowTheStream) {
    auto reply = ThreadBackend::answer({"The **plan** ", "moves [1](citation:ref-s1)", "\nto May."}, answerSources(), 0);
    // Long enough apart for the checks between them on a busy machine.
    reply.chunks[0].delayMs = 2000;
    reply.chunks[2].delayMs = 2000;
    auto answer = ask(reply);
    AnswerList list;
    auto* view = list.add(answer);
    show(list);

    EXPECT_TRUE(view->showsLoading());
    EXPECT_FALSE(view->findChild<QWidget*>("answerBubble")->isVisible());
    EXPECT_EQ(view->findChild<QWidget*>("answerLoading")->height(), 120);
    snapshot(list.scroll, "answer-loading");

    ASSERT_TRUE(drainMainQueue([&] { return answer->text.value() == "The **plan** moves [1](citation:ref-s1)"; }));
    drainMainQueue();
    EXPECT_FALSE(view->showsLoading());
    EXPECT_TRUE(view->findChild<QLabel*>("answerLabel")->isVisible());
    EXPECT_EQ(view->findChild<QLabel*>("answerLabel")->text(), "A. ");
    EXPECT_FALSE(view->showsActions());
    EXPECT_EQ(view->textView()->toPlainText(), "The plan moves 1");
    snapshot(list.scroll, "answer-streaming");

    ASSERT_TRUE(drainMainQueue([&] { return answer->requestState.value() == RequestState::ended; }));
    drainMainQueue();
    EXPECT_TRUE(view->showsActions());
    EXPECT_EQ(view->findChild<QLabel*>("answerAge")->text(), "Just now");
    EXPECT_EQ(view->textView()->toPlainText(), "The plan moves 1\nto May.");
    EXPECT_GT(list.scrolledToBottom, 0);
}

TEST_F(AnswerView, TheTextIsAsHighAsItsLinesAndAChunkRedoesOnlyTheLinesItTouched) {
    VelmoraResponseTextView text("", 520, NSFont::body(), style::color("dark-body"), {});
    const double line = text.lineHeight();
    EXPECT_DOUBLE_EQ(text.textHeight(), line);
    text.setText("first line\n\nlast line");
    const double three = text.textHeight();
    VelmoraResponseTextView a("first line", 520, NSFont::body(), style::color("dark-body"), {});
    VelmoraResponseTextView b("last line", 520, NSFont::body(), style::color("dark-body"), {});
    EXPECT_DOUBLE_EQ(three, a.textHeight() + line + b.textHeight());
    EXPECT_EQ(text.height(), static_cast<int>(std::ceil(three)));

    struct Step {
        QString text;
        int redone;
    };
    // Streaming appends: only the last line and the new ones are laid out again.
    const Step steps[] = {{"first line\n\nlast line and more", 1}, {"first line\n\nlast line and more\nnew", 1},
                          {"first line\n\nlast line and more\nnew", 0},  {"first\n\nlast", 3},
                          {"first\n\nlast\n", 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text.toStdString());
        text.setText(s.text);
        EXPECT_EQ(text.linesRedoneLastTime(), s.redone);
        EXPECT_EQ(text.toPlainText(), s.text);
        VelmoraResponseTextView fresh(s.text, 520, NSFont::body(), style::color("dark-body"), {});
        EXPECT_DOUBLE_EQ(text.textHeight(), fresh.textHeight());
    }
    // A long line wraps and counts its wrapped height.
    text.setText(QString("word ").repeated(200));
    EXPECT_GT(text.textHeight(), 5 * line);
}

TEST_F(AnswerView, InlineMarkdownOnlyBlockMarkersStayLiteral) {
    VelmoraResponseTextView text("**bold** and *slant*\n# heading\n- item", 520, NSFont::body(), style::color("dark-body"), {});
    EXPECT_EQ(text.toPlainText(), "bold and slant\n# heading\n- item");
    const QTextBlock first = text.document()->begin();
    EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(AnswerView, LinksTable) {
    struct Case {
        const char* link;
        std::optional<std::string> source; // the preview opened
        bool notified;
        std::optional<std::string> opened;
        bool refused = false;
    };
    const Case cases[] = {
        {"citation:ref-s1", "s1", true, std::nullopt},
        {"x-citation:ref-s3citation:ref-s2", "s2", true, std::nullopt},
        {"citation%3Aref-s1", "s1", true, std::nullopt},
        {"citation:", std::nullopt, false, std::nullopt},
        {"citation:ref-unknown", std::nullopt, true, std::nullopt},
        {"https://example.com/a?b=1", std::nullopt, false, "https://example.com/a?b=1"},
        {"http://example.com/", std::nullopt, false, "http://example.com/"},
        {"file:///Applications/Calculator.app", std::nullopt, false, std::nullopt, true},
        {"javascript:alert(1)", std::nullopt, false, std::nullopt, true},
        {"velmora://thread?id=t1", std::nullopt, false, std::nullopt, true},
        {"not a link", std::nullopt, false, std::nullopt},
    };
    auto answer = answered();
    AnswerList list;
    auto* view = list.add(answer);
    show(list);
    int notices = 0;
    auto token = VelmoraNotifications::observe(VelmoraNotifications::markdownSourceClicked, [&](const Notification&) { ++notices; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        notices = 0;
        const auto openedBefore = workspace->opened().size();
        view->textView()->linkClicked(QUrl::fromEncoded(c.link), QPointF(view->textView()->width() / 2.0, 0));
        drainMainQueue();
        EXPECT_EQ(notices > 0, c.notified);
        if (c.source) {
            ASSERT_TRUE(view->citationSelectedSource());
            EXPECT_EQ(view->citationSelectedSource()->id, *c.source);
            EXPECT_DOUBLE_EQ(view->citationSourcePointLocation().x(), 0.5);
        } else if (c.notified) {
            EXPECT_FALSE(view->citationSelectedSource());
        }
        const auto opened = workspace->opened();
        EXPECT_EQ(opened.size(), openedBefore + (c.opened ? 1 : 0));
        if (c.opened) EXPECT_EQ(opened.back().url, *c.opened);
        if (c.refused) EXPECT_TRUE(loggedContaining("<refusedAnswerLink> refused a link of scheme"));
    }
    VelmoraNotifications::remove(token);
    EXPECT_FALSE(loggedContaining("Calculator"));
}

TEST_F(AnswerView, AClickOnACitationOpensItsPreviewAndClosesEveryOtherAnswers) {
    auto first = answered();
    auto second = answered();
    AnswerList list;
    auto* one = list.add(first);
    auto* two = list.add(second);
    show(list);

    auto click = [](VelmoraResponseMessageView* view, const QString& href) {
        QPoint at = linkPoint(*view->textView(), href);
        ASSERT_FALSE(at.isNull());
        QTest::mouseClick(view->textView()->viewport(), Qt::LeftButton, {}, at);
        drainMainQueue();
    };
    click(one, "ref-s2");
    ASSERT_TRUE(one->citationSelectedSource());
    EXPECT_EQ(one->citationSelectedSource()->id, "s2");
    ASSERT_TRUE(one->popover());
    auto* preview = one->popover()->findChild<SourcePopoverImagePreview*>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(std::holds_alternative<SourcePopoverImagePreview::Meeting>(preview->sourceType()));
    EXPECT_EQ(preview->color(), style::color("frost"));
    EXPECT_GT(one->citationSourcePointLocation().x(), 0);
    EXPECT_LT(one->citationSourcePointLocation().y(), 1);

    click(two, "ref-s1");
    EXPECT_FALSE(one->citationSelectedSource());
    EXPECT_EQ(one->popover(), nullptr);
    ASSERT_TRUE(two->popover());
    preview = two->popover()->findChild<SourcePopoverImagePreview*>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(std::get<SourcePopoverImagePreview::Memory>(preview->sourceType()).screenshotBlobId, "shot-1");
    EXPECT_EQ(preview->color(), style::color("woodsmoke"));
    snapshot(list.scroll, "answer-ended");
    snapshot(*two->popover(), "answer-citation-preview");

    // A source without a picture: selected, but there is nothing to preview.
    click(two, "ref-s3");
    ASSERT_TRUE(two->citationSelectedSource());
    EXPECT_EQ(two->popover(), nullptr);

    // Escape closes the preview through its dismissal.
    click(two, "ref-s2");
    ASSERT_TRUE(two->popover());
    QTest::keyClick(two->popover()->findChild<SourcePopoverImagePreview*>(), Qt::Key_Escape);
    ASSERT_TRUE(drainMainQueue([&] { return !two->citationSelectedSource(); }));
}

TEST_F(AnswerView, ScrollingClosesThePreviewAndHoldsAutoScrollForAFifthOfASecond) {
    FrozenClock clock;
    auto answer = answered();
    AnswerList list;
    auto* view = list.add(answer);
    for (int i = 0; i < 3; ++i) list.add(answered());
    show(list);
    // Shown twice in the same list: one reaction per change of the visible area.
    view->hide();
    view->show();
    drainMainQueue();

    view->selectCitation("ref-s1", {0.5, 0.5});
    ASSERT_TRUE(view->popover());
    list.scrollReactions = 0;
    list.scroll.verticalScrollBar()->setValue(40);
    drainMainQueue();
    EXPECT_EQ(list.scrollReactions, 4); // once per answer
    EXPECT_FALSE(view->citationSelectedSource());
    EXPECT_TRUE(list.scrolling);

    const int before = list.scrolledToBottom;
    answer->setText(answer->text.value() + " more");
    drainMainQueue();
    EXPECT_EQ(list.scrolledToBottom, before); // still scrolling
    clock.advance(199);
    EXPECT_TRUE(list.scrolling);
    list.scroll.verticalScrollBar()->setValue(60); // restarts the fifth of a second
    drainMainQueue();
    clock.advance(199);
    EXPECT_TRUE(list.scrolling);
    clock.advance(1);
    EXPECT_FALSE(list.scrolling);
    answer->setText(answer->text.value() + " again");
    drainMainQueue();
    EXPECT_EQ(list.scrolledToBottom, before + 1);

    list.atBottom = false;
    answer->setText(answer->text.value() + " once more");
    drainMainQueue();
    EXPECT_EQ(list.scrolledToBottom, before + 1);
}

TEST_F(AnswerView, TheActionRowRunsTheListsActionThenRecordsIt) {
    auto answer = answered();
    AnswerList list;
    std::vector<VmTooltipOption> picked;
    auto* view = list.add(answer, &picked);
    show(list);
    RecordedEvents events;
    auto* group = view->findChild<VmTooltipButtonGroup*>("answerButtons");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->buttons().size(), 2u);
    QTest::mouseClick(group->buttons()[0], Qt::LeftButton);
    QTest::mouseClick(group->buttons()[1], Qt::LeftButton);
    EXPECT_EQ(picked, (std::vector<VmTooltipOption>{VmTooltipOption::regenerate, VmTooltipOption::copyToClipboard}));
    ASSERT_EQ(events.all().size(), 2u);
    EXPECT_EQ(events.all()[0].first, telemetry::Command::ask_velmora_answer_regenerated);
    EXPECT_EQ(events.all()[1].first, telemetry::Command::ask_velmora_answer_copied);
}

} // namespace
