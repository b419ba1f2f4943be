// The Learn page and its grid offscreen, over the checklist fetched from the
// fake backend: loading, error and empty states, the greeting, progress,
// cards that open and close, completions and their events.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "../ui/controls/ControlsTestSupport.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/permissions/LearnVelmoraGridView.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/permissions/LearnVelmoraRootView.h"
#include "Velmora/permissions/Surface.h"
#include "Velmora/ui/controls/LearnVelmoraProgressBar.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "VelmoraKit/accounts/Profile.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecordedEvents.h"
#include "support/TutorialBackend.h"

using namespace velmora;
using namespace velmora::test;
using app::LearnVelmoraColumnView;
using app::LearnVelmoraGridView;
using app::LearnVelmoraManager;
using app::LearnVelmoraRootView;
using telemetry::Command;

namespace {

class LearnPage : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        env.auth->signIn();
        workspace = platform::sim::SimulatedWorkspace::install();
    }
    void TearDown() override {
        Profile::current().load()->send(nullptr);
        ControlsTest::TearDown();
    }
    void signInAs(std::optional<std::string> name) {
        Profile::current().load()->send(offMain([name] {
            return std::make_shared<Profile>("u-1", "Ada", std::nullopt, std::nullopt, std::string("ada@velmora.app"), name,
                                             std::nullopt, false);
        }));
    }
    bool loaded() { return drainMainQueue([&] { return manager.categories.value().finishedLoading(); }); }
    std::string text(QWidget& parent, const char* name) { return child<QLabel>(parent, name)->text().toStdString(); }
    // A card's widget by tutorial id, in the grid's column of `category`.
    LearnVelmoraColumnView* column(LearnVelmoraRootView& page, const std::string& category) {
        return page.findChild<LearnVelmoraColumnView*>(QString::fromStdString("cards-" + category));
    }
    std::vector<std::string> order(LearnVelmoraColumnView& column) {
        std::vector<std::string> ids;
        for (auto* card : column.cards()) ids.push_back(card->objectName().mid(5).toStdString());
        return ids;
    }
    QWidget* part(LearnVelmoraColumnView& column, const std::string& id, const char* name) {
        return column.card(id)->findChild<QWidget*>(name);
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); drainMainQueue(); }
    bool settled(const std::string& id) {
        return drainMainQueue([&] {
            const auto s = manager.completionState.value();
            return s && s->tutorialId == id && !s->state.is<GenericLoadingState<void, cloud::CloudError>::Loading>();
        });
    }

    CloudEnvironment env;
    TutorialBackend learn{env.backend};
    LearnVelmoraManager manager;
    RecordedEvents events;
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
};

TEST_F(LearnPage, LoadsOnEveryShowingThenShowsTheGreetingProgressAndTheSortedColumns) {
    signInAs("  Ada   Lovelace");
    learn.delay(TutorialBackend::Route::fetch, 300);
    LearnVelmoraRootView page(manager);
    page.resize(1250, 760);
    ASSERT_TRUE(showAndWait(page));
    EXPECT_EQ(page.currentContent()->findChild<QWidget*>("loading") != nullptr, true);
    snapshot(page, "learn-views-loading");
    ASSERT_TRUE(loaded());
    drainMainQueue();
    EXPECT_EQ(page.currentContent()->objectName(), "page");
    EXPECT_EQ(text(page, "greeting"), "Welcome, Ada");
    EXPECT_EQ(child<QLabel>(page, "title")->font().pixelSize(), 40);
    EXPECT_EQ(text(page, "progressLabel"), "3 of 14 Completed");
    EXPECT_EQ(child<app::LearnVelmoraProgressBar>(page, "progressBar")->progress(), 22);
    std::vector<std::string> names;
    for (auto* label : page.grid()->findChildren<QLabel*>("categoryName")) names.push_back(label->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Ask Velmora", "Velmora Dot", "Meetings", "Settings"}));
    EXPECT_EQ(page.grid()->findChildren<QLabel*>("progressPill")[0]->text(), "1 of 4 Completed");
    // Open tutorials first, in the order received.
    EXPECT_EQ(order(*column(page, "Meetings")), (std::vector<std::string>{"M1", "M3", "M4", "M2"}));
    // The bubble has no meta-object of its own: findChild<WhiteBubbleImage*> would take any widget.
    ASSERT_TRUE(drainMainQueue([&] {
        const auto children = page.grid()->findChild<QWidget*>("categoryIcon")->findChildren<QWidget*>();
        return std::ranges::any_of(children, [](QWidget* w) { return dynamic_cast<app::WhiteBubbleImage*>(w) != nullptr; });
    }));
    // Cards keep their gaps: the column shows between them and under the last one.
    auto* meetings = column(page, "Meetings");
    auto* first = meetings->findChild<QWidget*>("card-M1");
    auto* second = meetings->findChild<QWidget*>("card-M3");
    ASSERT_TRUE(first && second);
    const int gapY = (first->mapTo(&page, QPoint(0, first->height())).y() + second->mapTo(&page, QPoint(0, 0)).y()) / 2;
    EXPECT_EQ(pixelAt(page, QPoint(first->mapTo(&page, QPoint(first->width() / 2, 0)).x(), gapY)), app::style::color("neutral-75"));
    const QPoint belowCards = meetings->mapTo(&page, QPoint(meetings->width() / 2, meetings->height() - 2));
    EXPECT_EQ(pixelAt(page, belowCards), app::style::color("neutral-75"));
    snapshot(page, "learn-views-loaded");

    // Shown again: fetched again, the list stays meanwhile.
    // Watched: a new grid may stand where the old one was freed.
    QPointer<QWidget> grid(page.grid());
    page.hide();
    page.show();
    ASSERT_TRUE(learn.waitFor(TutorialBackend::Route::fetch, 2));
    EXPECT_EQ(page.currentContent()->objectName(), "page");
    // An answer that says what the page shows keeps its grid: nothing is built twice.
    bool answered = false;
    manager.fetchTutorials([&](bool) { answered = true; });
    ASSERT_TRUE(drainMainQueue([&] { return answered; }));
    drainMainQueue();
    EXPECT_TRUE(grid && grid == page.grid()) << "the grid was made again";
}

TEST_F(LearnPage, AnEmptyListAFailureAndAPageWithoutAName) {
    signInAs("   ");
    learn.setCategories("[]");
    LearnVelmoraRootView page(manager);
    page.resize(1250, 760);
    ASSERT_TRUE(showAndWait(page));
    ASSERT_TRUE(loaded());
    drainMainQueue();
    EXPECT_FALSE(child<QWidget>(page, "greeting")->isVisible());
    EXPECT_EQ(text(page, "progressLabel"), "0 of 0 Completed \U0001F389");
    EXPECT_EQ(page.grid(), nullptr);
    EXPECT_TRUE(child<QWidget>(page, "noTutorials")->isVisible());
    EXPECT_EQ(child<QLabel>(page, "noTutorials")->font().pixelSize(), 15);
    snapshot(page, "learn-views-empty");

    learn.refuseNext(TutorialBackend::Route::fetch, 500);
    manager.fetchTutorials();
    ASSERT_TRUE(drainMainQueue([&] { return manager.categories.value().is<LearnVelmoraManager::CategoriesState::Error>(); }));
    drainMainQueue();
    EXPECT_EQ(page.currentContent()->objectName(), "errorPanel");
    snapshot(page, "learn-page-error");
}

class LearnCards : public LearnPage {
protected:
    void SetUp() override {
        LearnPage::SetUp();
        page = std::make_unique<LearnVelmoraRootView>(manager);
        page->resize(1250, 760);
        ASSERT_TRUE(showAndWait(*page));
        ASSERT_TRUE(loaded());
        drainMainQueue();
    }
    std::unique_ptr<LearnVelmoraRootView> page;
};

// In the smallest window, and with a card open, the page scrolls up and
// down: every card, the last one whole, can be brought into view.
TEST_F(LearnCards, ThePageScrollsToItsLastCardInTheSmallestWindowWithACardOpen) {
    page->resize(870, 560);
    drainMainQueue();
    auto& meetings = *column(*page, "Meetings");
    click(part(meetings, "M1", "header"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    drainMainQueue();
    auto* scroller = page->findChild<QScrollArea*>("page");
    ASSERT_NE(scroller, nullptr);
    ASSERT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the page does not scroll";
    // Scrolled to the end again while the open card's layout settles: a
    // layout that grows the column may take more than one turn of the loop.
    // The column holds all its cards: none is cut by a column of its own height.
    QRect lastOnPage;
    const auto lastCardWhole = [&] {
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        QWidget* last = meetings.cards().back();
        for (auto* card : meetings.cards()) {
            if (card->isVisible() && card->y() > last->y()) last = card;
        }
        lastOnPage = QRect(last->mapTo(page.get(), QPoint(0, 0)), last->size());
        return lastOnPage.top() >= 0 && lastOnPage.bottom() <= page->height();
    };
    EXPECT_TRUE(drainMainQueue(lastCardWhole, 5s)) << "the last card is cut in a page " << page->height() << " high: " << lastOnPage.top()
                                                  << "-" << lastOnPage.bottom();
    EXPECT_GE(meetings.height(), meetings.widget()->sizeHint().height());
    snapshot(*page, "learn-views-small-window-scrolled");
}

// Tab stops at each card, whose ring lies round the card's own edge, clear of
// the words inside it; Space opens the card as a click on its header does.
TEST_F(LearnCards, TabReachesEachCardAndRingsItRoundItsEdge) {
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto& meetings = *column(*page, "Meetings");
    QWidget* card = meetings.card("M1");
    bool headerStop = false;
    for (int press = 0; press < 40 && QApplication::focusWidget() != card; ++press) {
        QWidget* now = QApplication::focusWidget();
        headerStop = headerStop || (now && now->objectName() == "header");
        QTest::keyClick(now ? now : page.get(), Qt::Key_Tab);
        drainMainQueue();
    }
    EXPECT_FALSE(headerStop) << "a card's header takes the stop instead of its card";
    ASSERT_EQ(QApplication::focusWidget(), card);
    std::vector<QWidget*> rings;
    for (QWidget* mark : page->findChildren<QWidget*>("focusMark")) {
        if (mark->isVisible()) rings.push_back(mark);
    }
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0]->geometry(), QRect(card->mapTo(page.get(), QPoint(0, 0)), card->size()).adjusted(-4, -4, 4, 4));
    snapshot(*page, "learn-views-card-tabbed");
    QTest::keyClick(card, Qt::Key_Space);
    drainMainQueue();
    EXPECT_EQ(meetings.expandViewId(), "M1");
    ASSERT_NE(part(meetings, "M1", "openSection"), nullptr);
    EXPECT_TRUE(part(meetings, "M1", "openSection")->isVisible());
}

TEST_F(LearnCards, OneCardOfAColumnOpensAtATimeAndRecordsItsExpansion) {
    auto& meetings = *column(*page, "Meetings");
    EXPECT_EQ(part(meetings, "M1", "openSection"), nullptr) << "made when the card first opens";
    click(part(meetings, "M1", "header"));
    EXPECT_EQ(meetings.expandViewId(), "M1");
    EXPECT_TRUE(part(meetings, "M1", "openSection")->isVisible());
    EXPECT_TRUE(part(meetings, "M1", "markCompleted")->isVisible());
    EXPECT_EQ(part(meetings, "M1", "markCompleted")->size(), QSize(280, 48));
    ASSERT_EQ(events.of(Command::learn_velmora_task_expanded).size(), 1u);
    EXPECT_EQ(events.of(Command::learn_velmora_task_expanded)[0].second.at("source"), "Transcribe a meeting");
    snapshot(*page, "learn-views-card-open");

    click(part(meetings, "M3", "header"));
    EXPECT_EQ(meetings.expandViewId(), "M3");
    EXPECT_FALSE(part(meetings, "M1", "openSection")->isVisible());
    click(part(meetings, "M3", "header"));
    EXPECT_EQ(meetings.expandViewId(), "");
    EXPECT_FALSE(part(meetings, "M3", "openSection")->isVisible());

    // A completed tutorial opens to its details and video link, without the button.
    auto& ask = *column(*page, "Ask Velmora");
    click(part(ask, "A1", "header"));
    EXPECT_TRUE(part(ask, "A1", "completedBadge")->isVisible());
    EXPECT_FALSE(part(ask, "A1", "markCompleted")->isVisible());
    ASSERT_NE(part(ask, "A1", "videoLink"), nullptr);
    click(part(ask, "A1", "videoLink"));
    ASSERT_FALSE(workspace->opened().empty());
    EXPECT_EQ(workspace->opened().back().url, "https://velmora.app/learn/ask");
    ASSERT_EQ(events.of(Command::learn_velmora_video_clicked).size(), 1u);
    EXPECT_EQ(events.of(Command::learn_velmora_video_clicked)[0].second.at("source"), "ask_velmora");
    // No address, no link.
    EXPECT_EQ(part(ask, "A2", "videoLink"), nullptr);
}

TEST_F(LearnCards, MarkingCompletedSpinsThenClosesTheCardAndMovesItBehindTheOpenOnes) {
    auto& dot = *column(*page, "Velmora Dot");
    learn.delay(TutorialBackend::Route::complete, 400);
    click(part(dot, "D1", "header"));
    auto* button = part(dot, "D1", "markCompleted");
    QTest::mouseMove(button, button->rect().center());
    ASSERT_TRUE(drainMainQueue([&] { return dot.hovered(); }, std::chrono::seconds(2)));
    click(button);
    EXPECT_FALSE(dot.hovered());
    EXPECT_TRUE(part(dot, "D1", "loading")->isVisible());
    snapshot(*page, "learn-views-marking");
    ASSERT_TRUE(settled("D1"));
    drainMainQueue();
    EXPECT_EQ(dot.expandViewId(), "");
    EXPECT_EQ(order(dot), (std::vector<std::string>{"D2", "D3", "D1"}));
    EXPECT_TRUE(part(dot, "D1", "completedBadge")->isVisible());
    EXPECT_EQ(child<QLabel>(*dot.card("D1"), "status")->text(), "Complete");
    EXPECT_EQ(text(*page, "progressLabel"), "4 of 14 Completed");
    EXPECT_EQ(page->grid()->findChildren<QLabel*>("progressPill")[1]->text(), "1 of 3 Completed");
    EXPECT_EQ(learn.completionRequests(), std::vector<std::string>{"D1"});
    snapshot(*page, "learn-views-marked");
}

TEST_F(LearnCards, AFailedCompletionKeepsTheCardOpenOnTheErrorPanel) {
    auto& basics = *column(*page, "Basics");
    learn.refuseNext(TutorialBackend::Route::complete, 500);
    click(part(basics, "B1", "header"));
    click(part(basics, "B1", "markCompleted"));
    ASSERT_TRUE(settled("B1"));
    drainMainQueue();
    EXPECT_EQ(basics.expandViewId(), "B1");
    ASSERT_NE(part(basics, "B1", "errorPanel"), nullptr);
    EXPECT_TRUE(part(basics, "B1", "errorPanel")->isVisible());
    EXPECT_FALSE(part(basics, "B1", "details")->isVisible());
    snapshot(*page, "learn-card-error");
    // Closed and opened again while the error stands: the error again.
    click(part(basics, "B1", "header"));
    click(part(basics, "B1", "header"));
    EXPECT_TRUE(part(basics, "B1", "errorPanel")->isVisible());
}

TEST_F(LearnCards, AColumnWhoseTutorialsAreAllDoneShowsTheSuccessPill) {
    learn.setCategories(R"([{"type": "Extras", "icon": "{{host}}/learn/icons/x.png", "tutorials": [
        {"id": "B3", "title": "Read the FAQ", "details": "d", "completed": true}]},
        {"type": "Empty", "icon": "{{host}}/learn/icons/y.png", "tutorials": []}])");
    manager.fetchTutorials();
    ASSERT_TRUE(drainMainQueue([&] { return page->grid() && page->grid()->columns().size() == 2; }));
    const auto pills = page->grid()->findChildren<QLabel*>("progressPill");
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[0]->text(), "1 of 1 Completed");
    EXPECT_EQ(pills[1]->text(), "0 of 0 Completed");
    for (auto* pill : pills) {
        EXPECT_EQ(pill->palette().color(QPalette::WindowText), app::style::color("neutral-00"));
        EXPECT_EQ(static_cast<app::Surface*>(pill->parentWidget())->fill(), app::style::color("success"));
    }
    EXPECT_EQ(page->grid()->findChildren<QLabel*>("categoryName")[0]->text(), "Extras");
}

} // namespace
