// The Ask page through real clicks against the fake backend: the thread list
// beside the open thread and kept in step with it, drafts created once, a
// failed creation's sheet, a failed list, the list hidden and shown, and the
// open thread's states, empty view, message rows, scrolling and answer
// actions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "AskPageTestSupport.h"
#include "AskTestSupport.h"
#include "support/ScrollGround.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Velmora/ask/AskVelmoraCards.h"
#include "Velmora/ask/AskVelmoraCurrentThreadTopBar.h"
#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraEmptyView.h"
#include "Velmora/ask/AskVelmoraRootView.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ask/ShareThreadInviteBar.h"
#include "Velmora/ask/ShareThreadModal.h"
#include "Velmora/ask/ThreadTile.h"
#include "Velmora/ask/AskVelmoraMessageDelegate.h"
#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Route = ThreadBackend::Route;
using Loading = AskVelmoraViewModel::LoadingState;
using Shown = AskVelmoraCurrentThreadMessages::Shown;

namespace {

class AskPage : public ::testing::Test, public AskPageFixture {
protected:
    void SetUp() override {
        ThreadBackend::Thread plan{.id = "plan", .title = "Launch plan", .updatedAt = "2024-05-02T10:00:00Z"};
        plan.messages = QJsonArray{askMessage("q1", "user", "When do we launch?"), askMessage("a1", "velmora", "On **May 20**."),
                                   askMessage("q2", "user", "And the budget?"), askMessage("a2", "velmora", "It is in the plan.")};
        threads.add(plan);
        threads.add({.id = "fresh", .title = "", .updatedAt = "2024-05-01T10:00:00Z"});
    }
    void TearDown() override {
        root.reset();
        drainMainQueue();
    }
    void showRoot(std::shared_ptr<AskVelmoraThreadDraft> draft = nullptr) {
        root = std::make_unique<AskVelmoraRootView>(manager, chat, std::move(draft));
        root->resize(1200, 800);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }
    bool opened(const std::string& id) {
        return drainMainQueue([&] {
            const auto t = chat.thread.value();
            return t && t->id == id && chat.threadLoadingState.value().is<Loading::Success>();
        });
    }
    AskVelmoraCurrentThreadMessages& messages() { return *root->currentThreadView()->messages(); }
    static void click(QWidget* w, QPoint at = {}) { QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at); }

    std::unique_ptr<AskVelmoraRootView> root;
};

TEST_F(AskPage, ShowsTheListBesideTheFirstThreadAndOpensAThreadPickedInTheList) {
    showRoot();
    ASSERT_TRUE(opened("plan"));
    auto* threadsView = root->threadsView();
    EXPECT_EQ(threadsView->width(), AskVelmoraThreadsView::columnWidth);
    EXPECT_LT(threadsView->geometry().right(), root->currentThreadView()->geometry().left());
    ASSERT_TRUE(drainMainQueue([&] { return threadsView->list() && threadsView->list()->rows().rowCount() == 2; }));
    ASSERT_TRUE(drainMainQueue([&] { return messages().shown() == Shown::list; }));
    auto* list = messages().list();
    EXPECT_EQ(list->topBar()->titleField()->field()->text(), "Launch plan");
    ASSERT_EQ(list->model()->rowCount(), 4);
    EXPECT_TRUE(dynamic_cast<const UserMessage*>(list->model()->message(0).get()));
    EXPECT_TRUE(dynamic_cast<const VelmoraResponseMessage*>(list->model()->message(1).get()));
    EXPECT_EQ(list->model()->data(list->model()->index(0), Qt::AccessibleTextRole).toString(), "Q. When do we launch?");
    EXPECT_TRUE(root->currentThreadView()->chatBar()->isVisible());
    EXPECT_FALSE(root->currentThreadView()->threadsButton()->isVisible());

    // Picking the open thread again loads nothing; another one opens.
    const auto details = threads.count(Route::details);
    auto* threadList = threadsView->list();
    const auto clickRow = [&](const std::string& id) {
        const QRect row = threadList->rowRect(id);
        QTest::mouseClick(threadList->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
    };
    const auto isCurrent = [&](const std::string& id) { return threadList->rows().indexOf(id).data(AskVelmoraThreadsModel::CurrentRole).toBool(); };
    clickRow("plan");
    drainMainQueue();
    EXPECT_EQ(threads.count(Route::details), details);
    clickRow("fresh");
    ASSERT_TRUE(opened("fresh"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().shown() == Shown::empty; }));
    EXPECT_TRUE(isCurrent("fresh"));
    EXPECT_FALSE(isCurrent("plan"));
}

TEST_F(AskPage, ADraftBecomesOneThreadHoweverOftenThePageIsShown) {
    fetchList();
    auto draft = std::make_shared<AskVelmoraThreadDraft>(AskVelmoraThreadDraft{"About the plan", {}});
    showRoot(draft);
    ASSERT_TRUE(threads.waitFor(Route::create, 1));
    ASSERT_TRUE(drainMainQueue([&] { return chat.thread.value() && chat.thread.value()->id == "thread-1"; }));
    EXPECT_EQ(manager.currentPartial.value()->id, "thread-1");
    root->hide();
    root->show();
    root->takeDraft(draft);
    drainMainQueue();
    EXPECT_EQ(threads.count(Route::create), 1u);
    EXPECT_FALSE(root->displayErrorModal());
}

TEST_F(AskPage, AFailedDraftShowsTheErrorSheetAndKeepsTheOpenThread) {
    fetchList();
    manager.setCurrentPartial(manager.partials.value()->partials.value()[0]);
    threads.refuseNext(Route::create, 500);
    showRoot(std::make_shared<AskVelmoraThreadDraft>(AskVelmoraThreadDraft{"Doomed", {}}));
    ASSERT_TRUE(drainMainQueue([&] { return root->displayErrorModal(); }));
    ASSERT_TRUE(opened("plan"));
    QWidget* sheet = root->errorSheet()->content();
    ASSERT_TRUE(sheet);
    auto* message = childOf<VmErrorView>(*sheet);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->titleView()->text(), "Something Went Wrong");
    EXPECT_EQ(message->subtitleView()->text(), "Please Try Again");
    // The explanation is shown whole, however its lines fall.
    auto* subtitle = message->subtitleView();
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()))
        << subtitle->width() << " wide, " << subtitle->height() << " high, needs " << subtitle->heightForWidth(subtitle->width());
    snapshot(*sheet, "ask-page-error-sheet");
    click(sheet->findChild<VmButton*>("closeErrorSheet"));
    drainMainQueue();
    EXPECT_FALSE(root->displayErrorModal());
    EXPECT_EQ(root->errorSheet()->sheet(), nullptr);
    // Escape dismisses it as well.
    root->setDisplayErrorModal(true);
    QTest::keyClick(root->errorSheet()->sheet(), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_FALSE(root->displayErrorModal());
}

TEST_F(AskPage, AFailedListShowsItsErrorInBothColumnsUntilTryAgainBringsTheList) {
    threads.refuseNext(Route::list, 500, 2);
    showRoot();
    ASSERT_TRUE(drainMainQueue([&] { return messages().shown() == Shown::error; }));
    auto* error = dynamic_cast<VmErrorView*>(root->threadsView()->content());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->titleView()->text(), "Something Went Wrong");
    EXPECT_EQ(root->error(), cloud::CloudError::httpError(500));
    EXPECT_TRUE(root->currentThreadView()->chatBar()->isVisible());
    // The page stays open: its panel asks the backend again, which still fails.
    ASSERT_TRUE(error->button());
    EXPECT_EQ(error->button()->accessibleName(), "Try Again");
    const auto lists = threads.count(Route::list);
    click(error->button());
    // The column shows the failure a turn after the load has ended.
    ASSERT_TRUE(drainMainQueue([&] {
        error = dynamic_cast<VmErrorView*>(root->threadsView()->content());
        return threads.count(Route::list) == lists + 1 && manager.partialsLoading.value().finishedLoading() && error;
    }));
    EXPECT_EQ(messages().shown(), Shown::error);
    // Once it answers, both columns come back: the list, and the first thread opened.
    click(error->button());
    ASSERT_TRUE(drainMainQueue([&] { return root->threadsView()->list() != nullptr; }));
    ASSERT_TRUE(opened("plan"));
    EXPECT_FALSE(root->error());
    ASSERT_TRUE(drainMainQueue([&] { return messages().shown() == Shown::list; }));
}

TEST_F(AskPage, HidingTheListCollapsesItsColumnAndRefreshesTheListInTheBackground) {
    RecordedEvents events;
    showRoot();
    ASSERT_TRUE(opened("plan"));
    ASSERT_TRUE(drainMainQueue([&] { return manager.partialsLoading.value().is<Loading::Success>(); }));
    const auto lists = threads.count(Route::list);
    auto* button = root->threadsView()->threadsButton();
    click(button, button->pillRect().center());
    drainMainQueue();
    EXPECT_FALSE(manager.threadsVisible.value());
    EXPECT_EQ(root->threadsView()->width(), 0);
    auto* reopen = root->currentThreadView()->threadsButton();
    EXPECT_TRUE(reopen->isVisible());
    ASSERT_TRUE(threads.waitFor(Route::list, lists + 1));
    ASSERT_TRUE(drainMainQueue([&] { return manager.partialsLoading.value().is<Loading::Success>(); }));
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    EXPECT_EQ(messages().list()->topBar()->layout()->contentsMargins().top(), 0);
    snapshot(*root, "ask-page-list-hidden");

    click(reopen, reopen->pillRect().center());
    drainMainQueue();
    EXPECT_TRUE(manager.threadsVisible.value());
    EXPECT_EQ(root->threadsView()->width(), AskVelmoraThreadsView::columnWidth);
    EXPECT_FALSE(reopen->isVisible());
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    EXPECT_EQ(messages().list()->topBar()->layout()->contentsMargins().top(), AskVelmoraCurrentThreadTopBar::topPaddingWithList);
    const auto clicks = events.of(telemetry::Command::past_threads_button_clicked);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].second.at("value"), "collapse");
    EXPECT_EQ(clicks[1].second.at("value"), "expand");
}

TEST_F(AskPage, AnEmptyThreadOffersSuggestionsAndTheFirstQuestionTurnsItIntoTheList) {
    RecordedEvents events;
    fetchList();
    manager.setCurrentPartial(manager.partials.value()->partials.value()[1]);
    threads.setAnswers({ThreadBackend::answer({"Here."})});
    showRoot();
    ASSERT_TRUE(opened("fresh"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().shown() == Shown::empty; }));
    // The cards follow the suggestions on the main queue, replacing the
    // placeholders; the empty view is asked for each time, as the page may
    // make it again while the thread loads.
    ASSERT_TRUE(drainMainQueue([&] {
        auto* empty = messages().emptyView();
        if (!empty || !empty->viewModel().suggestedQuestions.value().is<AskVelmoraEmptyViewModel::State::Success>()) return false;
        const auto shown = empty->suggestionCards()->cards();
        return !shown.empty() && dynamic_cast<AskVelmoraCardView*>(shown[0]);
    }));
    auto* empty = messages().emptyView();
    auto cards = empty->suggestionCards()->cards();
    ASSERT_EQ(cards.size(), 2u);
    snapshot(*root, "ask-page-suggestions");
    // The page shows through the row beside the cards.
    EXPECT_EQ(filledScrollAreas(*empty), std::vector<std::string>{});
    auto* card = dynamic_cast<AskVelmoraCardView*>(cards[0]);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->suggestedQuestion().text, "What changed?");
    click(card);
    ASSERT_TRUE(drainMainQueue([&] { return threads.count(Route::ask) == 1; }));
    ASSERT_TRUE(drainMainQueue([&] { return messages().shown() == Shown::list; }));
    ASSERT_TRUE(drainMainQueue([&] { return chat.queryLoadingState.value().is<Loading::Idle>(); }));
    EXPECT_EQ(threads.questions()[0]["question"].toString(), "What changed?");
    EXPECT_EQ(chat.partial()->title.value(), "What changed?");
    const auto asked = events.of(telemetry::Command::ask_velmora_question_entered);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second.at("is_suggested"), "true");
    EXPECT_EQ(asked[0].second.at("suggested_card"), "What changed?");
    EXPECT_EQ(messages().list()->model()->rowCount(), 2);
}

TEST_F(AskPage, AFailedThreadShowsSomethingWentWrongAndAnotherThreadLoads) {
    fetchList();
    manager.setCurrentPartial(manager.partials.value()->partials.value()[0]);
    threads.refuseNext(Route::details, 500, 100);
    showRoot();
    ASSERT_TRUE(drainMainQueue([&] { return messages().shown() == Shown::failed; }));
    auto* failed = dynamic_cast<VmErrorView*>(messages().current());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->titleView()->text(), "Something Went Wrong");
    EXPECT_EQ(failed->subtitleView()->text(), "Please Try Again");
    // Another thread picked in the list is loaded anew.
    ASSERT_TRUE(drainMainQueue([&] { return manager.partialsLoading.value().is<AskVelmoraThreadManager::LoadingState::Success>(); }));
    const auto details = threads.count(Route::details);
    manager.setCurrentPartial(manager.partials.value()->partials.value()[1]);
    ASSERT_TRUE(drainMainQueue([&] { return threads.count(Route::details) == details + 1; }));
}

TEST_F(AskPage, AnswerActionsRegenerateTheQuestionBeforeAndCopyTheAnswer) {
    auto pasteboard = platform::sim::SimulatedPasteboard::install();
    showRoot();
    ASSERT_TRUE(opened("plan"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    auto* list = messages().list();
    // The answer's buttons come with the pointer over its row.
    ASSERT_TRUE(drainMainQueue([&] { return list->view()->viewport()->rect().contains(list->rowRect("a1")); }));
    movePointer(list->view()->viewport(), list->rowRect("a1").center());
    auto* group = list->view()->viewport()->findChild<VmTooltipButtonGroup*>("answerButtons");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->buttons().size(), 2u);
    click(group->buttons()[1]); // copy
    ASSERT_FALSE(pasteboard->items().empty());
    EXPECT_EQ(pasteboard->items()[0].dataForType(platform::kPasteboardTypeString), QByteArray("On **May 20**."));
    threads.setAnswers({ThreadBackend::answer({"Again."})});
    click(group->buttons()[0]); // regenerate
    ASSERT_TRUE(threads.waitFor(Route::ask, 1));
    const auto q = threads.questions()[0];
    EXPECT_EQ(q["question"].toString(), "When do we launch?");
    EXPECT_EQ(q["refresh"].toBool(), true);
    ASSERT_TRUE(drainMainQueue([&] { return chat.queryLoadingState.value().is<Loading::Idle>(); }));
}

TEST_F(AskPage, ANewQuestionScrollsToTheEndOnlyWhileTheListIsAtItsEnd) {
    ThreadBackend::Thread longer{.id = "long", .title = "Long", .updatedAt = "2024-06-01T10:00:00Z"};
    for (int i = 0; i < 12; ++i) {
        longer.messages.append(askMessage(QString("q%1").arg(i), "user", QString("Question %1?").arg(i)));
        longer.messages.append(askMessage(QString("a%1").arg(i), "velmora", QString("Answer %1.\n\nWith a second paragraph.").arg(i)));
    }
    threads.add(longer);
    threads.setAnswers({ThreadBackend::answer({"Sure."})});
    showRoot();
    ASSERT_TRUE(opened("long"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    auto* list = messages().list();
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(drainMainQueue([&] { return bar->maximum() > 0 && bar->value() == bar->maximum() && list->scrolledAtBottom(); }));

    // Scrolled up to the top: a new question leaves the position alone.
    bar->setSliderPosition(0);
    drainMainQueue();
    EXPECT_FALSE(list->scrolledAtBottom());
    ASSERT_TRUE(chat.ask(VmTextFieldQuery::plain(" One more?"), false, false));
    ASSERT_TRUE(drainMainQueue([&] { return chat.queryLoadingState.value().is<Loading::Idle>(); }));
    EXPECT_EQ(bar->value(), 0);

    // At the end: the list follows the new question.
    list->scrollToBottom();
    ASSERT_TRUE(drainMainQueue([&] { return list->scrolledAtBottom(); }));
    ASSERT_TRUE(chat.ask(VmTextFieldQuery::plain(" And another?"), false, false));
    ASSERT_TRUE(drainMainQueue([&] { return chat.queryLoadingState.value().is<Loading::Idle>(); }));
    ASSERT_TRUE(drainMainQueue([&] { return bar->value() == bar->maximum(); }));
    EXPECT_TRUE(list->scrolledAtBottom());
}

TEST_F(AskPage, ALongThreadOpensAtItsEndAndEveryMessageIsARow) {
    ThreadBackend::Thread longer{.id = "long", .title = "Long", .updatedAt = "2024-06-01T10:00:00Z"};
    for (int i = 0; i < 30; ++i) {
        longer.messages.append(askMessage(QString("q%1").arg(i), "user", QString("Question %1?").arg(i)));
        longer.messages.append(askMessage(QString("a%1").arg(i), "velmora", QString("Answer %1.").arg(i)));
    }
    // A repeated id keeps its first row.
    longer.messages.append(askMessage("a29", "velmora", "Again."));
    threads.add(longer);
    showRoot();
    ASSERT_TRUE(opened("long"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    auto* list = messages().list();
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(drainMainQueue([&] { return bar->maximum() > 0 && list->scrolledAtBottom(); }));
    EXPECT_EQ(list->model()->rowCount(), 60);
    // The newest row ends the list with the space kept under it; the oldest is off screen.
    const QRect last = list->rowRect("a29");
    EXPECT_EQ(last.bottom() + 1, list->view()->viewport()->height());
    EXPECT_EQ(last.height(), list->delegate()->answerLayout(list->index("a29"))->height + style::defaultSpacing + AskVelmoraMessageDelegate::endSpacer);
    EXPECT_LT(list->rowRect("q0").bottom(), 0);
    bar->setValue(0);
    drainMainQueue();
    EXPECT_EQ(list->rowRect("q0").top(), 0);
}

TEST_F(AskPage, ASheetTakesTheThreadsClicksWhileShown) {
    showRoot();
    ASSERT_TRUE(opened("plan"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    auto* share = messages().list()->topBar()->shareButton();
    ASSERT_TRUE(share);
    click(share);
    EXPECT_TRUE(messages().displayShareModal());
    EXPECT_FALSE(messages().current()->isEnabled());
    ASSERT_TRUE(messages().shareSheet()->content());
    snapshot(*messages().shareSheet()->content(), "ask-thread-share-sheet");
    click(messages().shareSheet()->content()->findChild<QWidget*>("close"));
    EXPECT_FALSE(messages().displayShareModal());
    EXPECT_TRUE(messages().current()->isEnabled());
}

// The sheet opens with the keyboard in its address field: typed addresses
// become pills there (a space on the close button would close the sheet),
// and Tab goes through the controls as they read, passing by an Invite that
// can send nothing.
TEST_F(AskPage, TheShareSheetTakesTypedAddressesAndTabsInReadingOrder) {
    showRoot();
    ASSERT_TRUE(opened("plan"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    click(messages().list()->topBar()->shareButton());
    ASSERT_TRUE(messages().shareSheet()->sheet());
    ASSERT_TRUE(QTest::qWaitForWindowActive(messages().shareSheet()->sheet()));
    auto* sheet = static_cast<ShareThreadModal*>(messages().shareSheet()->content());
    ShareThreadInviteBar& bar = *sheet->inviteBar();
    QWidget* close = sheet->header()->findChild<QWidget*>("close");
    const auto focus = [] { return QApplication::focusWidget(); };
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(focus(), key, modifiers);
        drainMainQueue();
    };
    ASSERT_TRUE(drainMainQueue([&] { return focus() == bar.field(); }));

    // Nothing to send: Tab passes the greyed Invite by, Shift+Tab goes back to the close button.
    press(Qt::Key_Tab);
    EXPECT_NE(focus(), bar.inviteButton());
    EXPECT_TRUE(messages().displayShareModal());
    bar.field()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), close);

    bar.field()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(focus(), "ada@x.io bob@x.io");
    drainMainQueue();
    EXPECT_TRUE(messages().displayShareModal()) << "typing closed the sheet";
    ASSERT_EQ(bar.emails(), std::vector<QString>{"ada@x.io"});
    EXPECT_EQ(bar.inputText(), "bob@x.io");
    // Addresses to send: Tab reaches Invite; back from the field lies the pill's button, then the close button.
    snapshot(*messages().shareSheet()->sheet(), "ask-share-sheet-typing");
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), bar.inviteButton());
    snapshot(*messages().shareSheet()->sheet(), "ask-share-sheet-invite-tabbed");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), bar.field());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), bar.pill(0)->findChild<QWidget*>("pillDelete"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), close);
}

TEST_F(AskPage, TheTopBarOfASharedThreadIsReadOnlyAndNamesItsOwner) {
    ThreadBackend::Thread shared{.id = "shared", .title = "Team notes", .updatedAt = "2024-06-02T10:00:00Z", .isMe = false};
    shared.messages = QJsonArray{askMessage("sq", "user", "What did the team agree?"), askMessage("sa", "velmora", "To ship on Friday.")};
    threads.add(shared);
    RecordedEvents events;
    showRoot();
    struct Case {
        const char* id;
        bool mine;
        const char* title;
    };
    // The list is newest first: the shared thread opens first.
    const Case cases[] = {{"shared", false, "Team notes"}, {"plan", true, "Launch plan"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        if (i > 0) manager.setCurrentPartial(manager.partials.value()->partials.value()[i]);
        ASSERT_TRUE(opened(c.id));
        ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr && messages().list()->topBar()->titleField()->field()->text() == c.title; }));
        auto* bar = messages().list()->topBar();
        QLineEdit* title = bar->titleField()->field();
        EXPECT_FALSE(bar->ageLabel()->text().isEmpty());
        // The owner line: the age alone on one's own thread; "|" and the owner on someone else's.
        QLabel* divider = nullptr;
        for (auto* label : bar->findChildren<QLabel*>()) {
            if (label->text() == "|") divider = label;
        }
        EXPECT_EQ(bar->shareButton() != nullptr, c.mine);
        if (c.mine) {
            EXPECT_EQ(bar->ownerLabel(), nullptr);
            EXPECT_EQ(divider, nullptr);
        } else {
            ASSERT_NE(bar->ownerLabel(), nullptr);
            ASSERT_NE(divider, nullptr);
            EXPECT_EQ(bar->ownerLabel()->text(), "Owned by Bo");
            EXPECT_TRUE(divider->isVisible() && bar->ownerLabel()->isVisible());
            EXPECT_LT(bar->ageLabel()->geometry().right(), divider->geometry().left());
            EXPECT_LT(divider->geometry().right(), bar->ownerLabel()->geometry().left());
            EXPECT_EQ(divider->geometry().center().y(), bar->ownerLabel()->geometry().center().y());
        }
        snapshot(*bar, c.mine ? "ask-thread-top-bar-own" : "ask-thread-top-bar-shared");

        // A click into the title edits it only on one's own thread; Return renames it (event 191).
        click(title);
        EXPECT_EQ(title->hasFocus(), c.mine);
        if (c.mine) {
            title->end(false);
            QTest::keyClicks(title, " v2");
            QTest::keyClick(title, Qt::Key_Return);
        }
        drainMainQueue();
        EXPECT_EQ(manager.currentPartial.value()->title.value(), c.mine ? std::string(c.title) + " v2" : std::string(c.title));
        EXPECT_EQ(events.of(telemetry::Command::thread_renamed).size(), c.mine ? 1u : 0u);
    }
    // "Share Thread" records event 197 and opens the share sheet.
    click(messages().list()->topBar()->shareButton());
    EXPECT_EQ(events.of(telemetry::Command::threads_collaborator_clicked).size(), 1u);
    EXPECT_TRUE(messages().displayShareModal());
}

TEST_F(AskPage, Gallery) {
    ThreadBackend::Thread shared{.id = "shared", .title = "Team notes", .updatedAt = "2024-06-02T10:00:00Z", .isMe = false};
    shared.messages = QJsonArray{askMessage("sq", "user", "What did the team agree?"), askMessage("sa", "velmora", "To ship on **Friday**.")};
    threads.add(shared);
    threads.delay(Route::list, 0);
    showRoot();
    ASSERT_TRUE(opened("shared"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    drainMainQueue();
    snapshot(*root, "ask-page-shared-without-sources");
    manager.setCurrentPartial(manager.partials.value()->partials.value()[1]);
    ASSERT_TRUE(opened("plan"));
    ASSERT_TRUE(drainMainQueue([&] { return messages().list() != nullptr; }));
    drainMainQueue();
    snapshot(*root, "ask-page-conversation");
    // The page shows through the messages' list.
    EXPECT_EQ(filledScrollAreas(messages()), std::vector<std::string>{});
}

} // namespace
