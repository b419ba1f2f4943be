// The thread list and its tiles through real clicks and keys against the
// fake backend: the states of the panel, "New Thread" one creation at a
// time, the scroll to the top when the order changes, and a tile's hover
// buttons, renaming (a refused title goes back), and deleting or leaving
// after the confirmation.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "../ui/controls/ControlsTestSupport.h"
#include "AskPageTestSupport.h"
#include "AskTestSupport.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ask/ThreadTile.h"
#include "Velmora/ui/controls/ConfirmationView.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Route = ThreadBackend::Route;
using Command = telemetry::Command;

namespace {

class ThreadsPanel : public ::testing::Test, public AskPageFixture {
protected:
    void SetUp() override {
        threads.add({.id = "mine", .title = "Trip", .updatedAt = "2024-05-03T10:00:00Z"});
        threads.add({.id = "pinned", .title = "Pinned", .updatedAt = "2024-04-01T10:00:00Z", .pinned = true});
        threads.add({.id = "shared", .title = "", .updatedAt = "2024-05-02T10:00:00Z", .isMe = false});
        threads.add({.id = "shared-pinned", .title = "Board", .updatedAt = "2024-05-01T10:00:00Z", .pinned = true, .isMe = false});
        view = std::make_unique<AskVelmoraThreadsView>(manager, Binding<bool>{[this] { return manager.threadsVisible.value(); },
                                                                              [this](bool v) { manager.threadsVisible.send(v); }});
        view->resize(AskVelmoraThreadsView::columnWidth, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override {
        view.reset();
        drainMainQueue();
    }
    AskVelmoraThreadsList* list() {
        drainMainQueue([&] { return view->list() != nullptr; });
        return view->list();
    }
    ThreadTile* tile(const std::string& id) { return list() ? list()->tile(id) : nullptr; }
    std::vector<std::string> order() {
        std::vector<std::string> ids;
        for (auto* t : list()->tiles()) ids.push_back(t->partial()->id);
        return ids;
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    static void hover(ThreadTile* t) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), t->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(t, &enter);
    }

    std::unique_ptr<AskVelmoraThreadsView> view;
};

TEST_F(ThreadsPanel, ThePanelFollowsTheLoadingState) {
    using Loading = AskVelmoraThreadManager::LoadingState;
    struct Case {
        const char* name;
        Loading state;
        bool withPage;
        const char* shows;
    };
    const Case cases[] = {
        {"idle", Loading::idle(), false, "threadsLoadingList"},
        {"loading", Loading::loading(), true, "threadsLoadingList"},
        {"error", Loading::error(cloud::CloudError::httpError(500)), true, "error"},
        {"success without a page", Loading::success(), false, "threadsColumn"},
        {"background", Loading::backgroundLoading(), true, "threadsColumn"},
    };
    fetchList();
    const auto page = manager.partials.value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.partials.send(c.withPage ? page : nullptr);
        manager.partialsLoading.send(c.state);
        drainMainQueue();
        ASSERT_TRUE(view->content());
        if (std::string(c.shows) == "error") {
            EXPECT_TRUE(dynamic_cast<VmGenericErrorMessageView*>(view->content()));
        } else {
            EXPECT_EQ(view->content()->objectName(), c.shows);
        }
        EXPECT_EQ(view->list() != nullptr, std::string(c.shows) == "threadsColumn" && c.withPage);
    }
    manager.partialsLoading.send(Loading::loading());
    drainMainQueue();
    EXPECT_EQ(childrenOf<LoadingShape>(*view->content()).size(), 8u);
}

TEST_F(ThreadsPanel, TilesOfAPageInTheManagersOrderWithTheirButtons) {
    fetchList();
    EXPECT_EQ(order(), (std::vector<std::string>{"pinned", "shared-pinned", "mine", "shared"}));
    struct Case {
        const char* id;
        bool rename, trash;
    };
    for (const Case& c : {Case{"mine", true, true}, Case{"pinned", true, false}, Case{"shared", false, true}, Case{"shared-pinned", false, false}}) {
        SCOPED_TRACE(c.id);
        ThreadTile* t = tile(c.id);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->titleField()->width(), ThreadTile::titleWidth(false, false));
        EXPECT_EQ(t->height(), ThreadTile::tileHeight);
        hover(t);
        EXPECT_EQ(t->renameButton() != nullptr && t->renameButton()->isVisible(), c.rename);
        EXPECT_EQ(t->trashButton() != nullptr && t->trashButton()->isVisible(), c.trash);
        EXPECT_EQ(t->titleField()->width(), ThreadTile::titleWidth(true, false));
    }
    EXPECT_EQ(tile("shared")->titleField()->field()->placeholderText(), "Untitled");
    EXPECT_EQ((std::vector<int>{ThreadTile::titleWidth(false, false), ThreadTile::titleWidth(true, false), ThreadTile::titleWidth(true, true)}),
              (std::vector<int>{186, 160, 155}));
}

TEST_F(ThreadsPanel, NewThreadCreatesOneThreadAtATimeAfterThePinnedOnes) {
    RecordedEvents events;
    fetchList();
    threads.delay(Route::create, 300);
    auto* button = view->newThreadButton();
    ASSERT_TRUE(button);
    click(button->textLabel());
    click(button->textLabel());
    EXPECT_TRUE(button->creating());
    ASSERT_TRUE(drainMainQueue([&] { return manager.currentPartial.value() && manager.currentPartial.value()->id == "thread-1"; }));
    EXPECT_EQ(threads.count(Route::create), 1u);
    EXPECT_EQ(events.of(Command::start_a_new_thread_clicked).size(), 1u);
    EXPECT_EQ(order()[2], "thread-1");
    EXPECT_FALSE(view->newThreadButton()->creating());
    EXPECT_GE(list()->scrollsToTop(), 1);
}

TEST_F(ThreadsPanel, TheListScrollsToTheTopOnlyWhenTheOrderOfIdsChanges) {
    for (int i = 0; i < 15; ++i) threads.add({.id = "old" + std::to_string(i), .title = "Old", .updatedAt = "2023-01-01T10:00:00Z"});
    fetchList();
    auto* l = list();
    QScrollBar* bar = l->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(drainMainQueue([&] { return bar->maximum() > 0; }));
    const int scrolls = l->scrollsToTop();
    ThreadTile* first = tile("mine");
    bar->setValue(bar->maximum());
    // A re-fetched page with the same ids keeps the tiles and the position.
    manager.getThreads(std::nullopt, true);
    ASSERT_TRUE(drainMainQueue([&] { return manager.partialsLoading.value().is<AskVelmoraThreadManager::LoadingState::Success>(); }));
    drainMainQueue();
    EXPECT_EQ(tile("mine"), first);
    EXPECT_EQ(l->scrollsToTop(), scrolls);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A thread moved up goes to the top.
    auto page = manager.partials.value();
    auto old = page->partials.value().back();
    old->updatedAt.send(QDateTime::fromString("2025-01-01T00:00:00Z", Qt::ISODate));
    page->reposition(old->id);
    drainMainQueue();
    EXPECT_GT(l->scrollsToTop(), scrolls);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ThreadsPanel, ClickingATileMakesItCurrentExceptWhileRenaming) {
    RecordedEvents events;
    fetchList();
    click(tile("mine"));
    EXPECT_EQ(manager.currentPartial.value()->id, "mine");
    click(tile("mine"));
    EXPECT_EQ(events.of(Command::existing_thread_clicked).size(), 2u);
    hover(tile("shared"));
    ThreadTile* mine = tile("mine");
    hover(mine);
    click(mine->renameButton());
    EXPECT_TRUE(mine->isTextFocused());
    EXPECT_FALSE(mine->ageLabel()->isVisible());
    EXPECT_TRUE(mine->confirmButton()->isVisible());
    EXPECT_EQ(mine->titleField()->width(), ThreadTile::titleWidth(true, true));
    manager.setCurrentPartial(tile("pinned")->partial());
    click(mine);
    EXPECT_EQ(manager.currentPartial.value()->id, "pinned");
    EXPECT_TRUE(mine->isTextFocused());
    EXPECT_EQ(events.of(Command::existing_thread_clicked).size(), 2u);
    EXPECT_EQ(events.of(Command::rename_thread_clicked).size(), 1u);
}

TEST_F(ThreadsPanel, RenamingEndsByTheCheckMarkReturnOrEscapeAndARefusedTitleGoesBack) {
    RecordedEvents events;
    FrozenClock clock; // the title's 200 ms debounce and the field's focus run on it
    fetchList();
    clock.advance(300);
    struct Case {
        const char* name;
        std::function<void(ThreadTile*)> end;
        int renamedEvents;
    };
    const Case cases[] = {
        {"check mark", [](ThreadTile* t) { click(t->confirmButton()); }, 1},
        {"Return", [](ThreadTile* t) { QTest::keyClick(t->titleField()->field(), Qt::Key_Return); }, 0},
        {"Escape", [](ThreadTile* t) { QTest::keyClick(t->titleField()->field(), Qt::Key_Escape); }, 0},
    };
    const auto rename = [&](ThreadTile* t, const QString& title) {
        hover(t);
        click(t->renameButton());
        clock.advance(150);
        EXPECT_TRUE(t->titleField()->field()->hasFocus());
        t->titleField()->field()->selectAll();
        QTest::keyClicks(t->titleField()->field(), title);
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        ThreadTile* t = tile("mine");
        const QString title = QString("Trip %1").arg(++n);
        rename(t, title);
        EXPECT_EQ(t->partial()->title.value(), title.toStdString());
        c.end(t);
        EXPECT_FALSE(t->isTextFocused());
        EXPECT_EQ(events.of(Command::thread_renamed).size(), std::size_t(c.renamedEvents));
        clock.advance(300);
        ASSERT_TRUE(drainMainQueue([&] { return threads.thread("mine")->title == title.toStdString(); }));
    }

    // The backend refuses: the tile shows the stored title again, which is not sent again.
    threads.refuseNext(Route::rename, 500);
    ThreadTile* t = tile("mine");
    rename(t, "Refused");
    QTest::keyClick(t->titleField()->field(), Qt::Key_Return);
    clock.advance(300);
    ASSERT_TRUE(drainMainQueue([&] { return t->partial()->title.value() == "Trip 3"; }));
    EXPECT_EQ(t->titleField()->field()->text(), "Trip 3");
    clock.advance(300);
    EXPECT_EQ(threads.count(Route::rename), 4u);
}

TEST_F(ThreadsPanel, DeletingOrLeavingAsksFirstAndThenRemovesTheTile) {
    RecordedEvents events;
    fetchList();
    struct Case {
        const char* id;
        const char* heading;
        const char* message;
        const char* confirm;
        Command clicked, done;
    };
    const Case cases[] = {
        {"mine", "Delete Thread?", "This will delete the thread<b> Trip.</b>", "Delete", Command::delete_thread_clicked, Command::thread_deleted},
        {"shared", "Leave Thread?", "You are leaving the thread<b>.</b>", "Leave", Command::leave_thread_clicked, Command::thread_left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        events.clear();
        ThreadTile* t = tile(c.id);
        hover(t);
        click(t->trashButton());
        EXPECT_EQ(events.of(c.clicked).size(), 1u);
        ASSERT_TRUE(t->displayDeleteModal());
        auto* confirmation = dynamic_cast<ConfirmationView*>(t->deleteSheet()->content());
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->heading()->text(), c.heading);
        EXPECT_EQ(ThreadTile::deleteMessageHtml(t->partial()->owner.isMe, t->partial()->title.value()), c.message);
        EXPECT_EQ(confirmation->confirmButton()->labelView()->text(), c.confirm);
        snapshot(*confirmation, std::string("thread-tile-confirm-") + c.id);
        // Cancel first: nothing is recorded or sent.
        click(confirmation->cancelButton());
        EXPECT_FALSE(t->displayDeleteModal());
        EXPECT_EQ(events.all().size(), 1u);
        click(t->trashButton());
        confirmation = dynamic_cast<ConfirmationView*>(t->deleteSheet()->content());
        click(confirmation->confirmButton());
        EXPECT_EQ(events.of(c.done).size(), 1u);
        const std::string id = c.id;
        ASSERT_TRUE(drainMainQueue([&] { return tile(id) == nullptr; }));
    }
    EXPECT_EQ(threads.count(Route::remove), 2u);
}

TEST_F(ThreadsPanel, TitlesAreShownAsTheyAreTyped) {
    threads.add({.id = "markup", .title = "<b>Bold</b> & <i>co</i>", .updatedAt = "2024-06-01T10:00:00Z"});
    fetchList();
    EXPECT_EQ(tile("markup")->titleField()->field()->text(), "<b>Bold</b> & <i>co</i>");
    EXPECT_EQ(ThreadTile::deleteMessageHtml(true, "<b>Bold</b> & <i>co</i>"),
              "This will delete the thread<b> &lt;b&gt;Bold&lt;/b&gt; &amp; &lt;i&gt;co&lt;/i&gt;.</b>");
}

TEST_F(ThreadsPanel, Gallery) {
    snapshot(*view, "thread-list-loading");
    fetchList();
    // The placeholders are gone from sight at once, not when they are deleted.
    for (auto* placeholders : view->findChildren<QWidget*>("threadsLoadingList")) EXPECT_FALSE(placeholders->isVisible());
    manager.setCurrentPartial(tile("mine")->partial());
    drainMainQueue();
    hover(tile("shared"));
    snapshot(*view, "thread-list");
    // Below the tiles the list shows the panel's grey, not the page's.
    auto* viewport = view->list()->scrollArea()->viewport();
    const QPoint below = viewport->mapTo(view.get(), QPoint(viewport->width() / 2, viewport->height() - 4));
    EXPECT_EQ(pixelAt(*view, below), pixelAt(*view, view->panel()->mapTo(view.get(), QPoint(view->panel()->width() / 2, 4))));
    manager.threadsVisible.send(false);
    view->refreshVisibility();
    EXPECT_EQ(view->width(), 0);
}

} // namespace
