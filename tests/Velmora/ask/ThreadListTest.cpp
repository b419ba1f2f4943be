// The thread list and its tiles through real clicks and keys on the list's
// viewport against the fake backend: the states of the panel, "New Thread"
// one creation at a time, rows kept by id (inserted, moved and removed, never
// reset) and the scroll to the top when the order changes, the hovered tile's
// buttons, renaming in the tile's editor (a refused title goes back),
// deleting or leaving after the confirmation, and the keyboard's focus mark.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <numeric>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>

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
using Role = AskVelmoraThreadsModel::Role;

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
    QWidget* viewport() { return list()->viewport(); }
    std::vector<std::string> order() { return list()->rows().ids(); }
    QModelIndex row(const std::string& id) { return list()->rows().indexOf(id); }
    bool isCurrent(const std::string& id) { return row(id).data(Role::CurrentRole).toBool(); }
    // A point on the tile's title, away from its buttons.
    QPoint onTile(const std::string& id) {
        const QRect r = list()->rowRect(id);
        return QPoint(r.left() + 40, r.center().y());
    }
    // The move goes to the viewport itself: at scale 2 the offscreen screen is
    // shorter than the panel, and a pointer placed past its edge leaves the window.
    void hover(const std::string& id) {
        const QPoint at = onTile(id);
        QMouseEvent move(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
    }
    void clickTile(const std::string& id) { QTest::mouseClick(viewport(), Qt::LeftButton, {}, onTile(id)); }
    // The pointer goes over the tile, then clicks its button.
    void clickRename(const std::string& id) {
        hover(id);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, list()->renameRect(id).center());
    }
    void clickTrash(const std::string& id) {
        hover(id);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, list()->trashRect(id).center());
    }
    QLineEdit* titleField(const std::string& id) {
        auto* editor = list()->titleEditor(id);
        return editor ? editor->titleField()->field() : nullptr;
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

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
            auto* error = dynamic_cast<VmErrorView*>(view->content());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->objectName(), "threadsError");
            EXPECT_TRUE(error->button());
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
        ASSERT_TRUE(row(c.id).isValid());
        EXPECT_EQ(list()->rowRect(c.id).height(), ThreadTile::tileHeight);
        hover(c.id);
        EXPECT_EQ(list()->hoveredId(), c.id);
        EXPECT_EQ(!list()->renameRect(c.id).isEmpty(), c.rename);
        EXPECT_EQ(!list()->trashRect(c.id).isEmpty(), c.trash);
        EXPECT_EQ(row(c.id).flags().testFlag(Qt::ItemIsEditable), c.rename);
    }
    // The buttons sit at the trailing edge, rename before trash; a pinned tile's rename takes the trash's place.
    EXPECT_EQ(list()->renameRect("pinned").right(), list()->trashRect("mine").right());
    EXPECT_LT(list()->renameRect("mine").right(), list()->trashRect("mine").left());
    EXPECT_EQ(list()->trashRect("shared"), list()->trashRect("mine").translated(0, list()->rowRect("shared").top() - list()->rowRect("mine").top()));
    // The pointer leaving the list takes the hover with it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport(), &leave);
    EXPECT_EQ(list()->hoveredId(), std::nullopt);

    EXPECT_EQ(row("shared").data(Qt::AccessibleTextRole).toString(), "Untitled");
    EXPECT_EQ(row("mine").data(Qt::AccessibleTextRole).toString(), "Trip");
    EXPECT_EQ(list()->accessibleName(), "Threads");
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
    ASSERT_TRUE(drainMainQueue([&] { return order().size() == 5; }));
    EXPECT_EQ(order()[2], "thread-1");
    EXPECT_TRUE(isCurrent("thread-1"));
    EXPECT_FALSE(view->newThreadButton()->creating());
    EXPECT_GE(list()->scrollsToTop(), 1);
}

// Changes to the page reach the list as row insertions, moves and removals, so
// the rows of other threads (their editor, their hover) stay.
TEST_F(ThreadsPanel, RowsAreKeptByIdThroughEveryChangeOfThePage) {
    fetchList();
    auto* l = list();
    QAbstractItemModelTester tester(&l->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&l->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&l->rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&l->rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&l->rows(), &QAbstractItemModel::rowsMoved);
    clickRename("mine");
    ThreadTitleEditor* editor = l->titleEditor("mine");
    ASSERT_TRUE(editor);

    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> order;
        int inserted, removed, moved;
    };
    const Case cases[] = {
        {"the same ids fetched again",
         [&] {
             manager.getThreads(std::nullopt, true);
             drainMainQueue([&] { return manager.partialsLoading.value().is<AskVelmoraThreadManager::LoadingState::Success>(); });
         },
         {"pinned", "shared-pinned", "mine", "shared"}, 0, 0, 0},
        {"a thread moved up",
         [&] {
             auto page = manager.partials.value();
             page->partials.value().back()->updatedAt.send(QDateTime::fromString("2025-01-01T00:00:00Z", Qt::ISODate));
             page->reposition("shared");
         },
         {"pinned", "shared-pinned", "shared", "mine"}, 0, 0, 1},
        {"a thread created",
         [&] {
             manager.createThread("", {}, [](bool) {});
             drainMainQueue([&] { return threads.count(Route::create) == 1; });
         },
         {"pinned", "shared-pinned", "thread-1", "shared", "mine"}, 1, 0, 0},
        {"a thread left",
         [&] {
             manager.deleteThread("shared");
             drainMainQueue([&] { return threads.count(Route::remove) == 1; });
         },
         {"pinned", "shared-pinned", "thread-1", "mine"}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inserted.clear();
        removed.clear();
        moved.clear();
        c.change();
        ASSERT_TRUE(drainMainQueue([&] { return order() == c.order; }));
        drainMainQueue();
        EXPECT_EQ(inserted.size(), c.inserted);
        EXPECT_EQ(removed.size(), c.removed);
        EXPECT_EQ(moved.size(), c.moved);
        EXPECT_EQ(resets.size(), 0);
        // The tile being renamed keeps its editor, at its row.
        EXPECT_EQ(l->titleEditor("mine"), editor);
        EXPECT_EQ(editor->geometry().top() - l->rowRect("mine").top(), 12);
    }
    // A title changed elsewhere repaints its row and shows in the open editor.
    removed.clear();
    QSignalSpy changed(&l->rows(), &QAbstractItemModel::dataChanged);
    manager.partials.value()->partials.value()[3]->title.send("Trip abroad");
    ASSERT_TRUE(drainMainQueue([&] { return titleField("mine")->text() == "Trip abroad"; }));
    EXPECT_EQ(changed.first()[0].value<QModelIndex>().row(), 3);
    EXPECT_EQ(inserted.size() + removed.size() + moved.size() + resets.size(), 0);
}

// A long page changes the rows in blocks: one insertion for a run of new
// threads, one removal for a run of gone ones, one move for each thread out of
// place (or, for many, one change of layout), one repaint for a range of
// newer partials. Whatever the change, the rows end in the page's order and a
// row held by index stays with its thread.
TEST(ThreadRows, APageChangesTheRowsInBlocksAndEndsInItsOrder) {
    AskVelmoraThreadManager manager(false);
    AskVelmoraThreadsModel model(manager);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy relaid(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const auto partial = [](int id) {
        return std::make_shared<AskVelmoraThreadPartial>("t" + std::to_string(id), "Thread " + std::to_string(id),
                                                         QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate), false,
                                                         AskVelmoraThread::Owner{"Ada", true});
    };
    const auto pageOf = [&](const std::vector<int>& ids) {
        std::vector<AskVelmoraThreadPartialPtr> list;
        for (int id : ids) list.push_back(partial(id));
        return std::make_shared<VmThreads>(std::move(list), VmThreadsLinks{});
    };
    const auto idsOf = [](const std::vector<int>& ids) {
        std::vector<std::string> out;
        for (int id : ids) out.push_back("t" + std::to_string(id));
        return out;
    };
    std::vector<int> first(1000);
    std::iota(first.begin(), first.end(), 0);

    struct Case {
        const char* name;
        std::vector<int> page;
        int inserted, removed, moved, relaid;
    };
    // From the rows of the case before.
    std::vector<Case> cases;
    cases.push_back({"a first page of a thousand", first, 1, 0, 0, 0});
    {
        // Three new at the top, two new further down, a run of ten gone, 999 moved up, 5 moved down.
        std::vector<int> next = {2000, 2001, 2002, 999};
        for (int id : first) {
            if (id == 999 || id == 5 || (id >= 300 && id < 310)) continue;
            next.push_back(id);
            if (id == 500) next.push_back(2003);
            if (id == 700) next.push_back(5);
            if (id == 900) next.push_back(2004);
        }
        cases.push_back({"threads created, gone and moved", next, 3, 1, 2, 0});
    }
    {
        std::vector<int> shuffled = cases.back().page;
        std::reverse(shuffled.begin(), shuffled.begin() + 100);
        cases.push_back({"a hundred threads reordered", shuffled, 0, 0, 0, 1});
    }
    model.setThreads(pageOf({}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inserted.clear();
        removed.clear();
        moved.clear();
        relaid.clear();
        repainted.clear();
        // A row held by index (as the list holds its current row) follows its thread.
        const QPersistentModelIndex held = model.indexOf("t600");
        model.setThreads(pageOf(c.page));
        EXPECT_EQ(model.ids(), idsOf(c.page));
        EXPECT_EQ(inserted.size(), c.inserted);
        EXPECT_EQ(removed.size(), c.removed);
        EXPECT_EQ(moved.size(), c.moved);
        EXPECT_EQ(relaid.size(), c.relaid);
        // Newer partials of the threads kept: a few ranges, not a repaint per row.
        EXPECT_LE(repainted.size(), 12);
        if (held.isValid()) EXPECT_EQ(model.data(held, AskVelmoraThreadsModel::IdRole).toString(), "t600");
        for (const std::string id : {"t0", "t600", "t2003"}) {
            const QModelIndex at = model.indexOf(id);
            if (at.isValid()) EXPECT_EQ(model.ids()[static_cast<std::size_t>(at.row())], id);
        }
    }
    EXPECT_EQ(resets.size(), 0);
    drainMainQueue();
}

TEST_F(ThreadsPanel, TheListScrollsToTheTopOnlyWhenTheOrderOfIdsChanges) {
    for (int i = 0; i < 15; ++i) threads.add({.id = "old" + std::to_string(i), .title = "Old", .updatedAt = "2023-01-01T10:00:00Z"});
    fetchList();
    auto* l = list();
    QScrollBar* bar = l->verticalScrollBar();
    ASSERT_TRUE(drainMainQueue([&] { return bar->maximum() > 0; }));
    // Room of 16 below the last tile.
    EXPECT_EQ(bar->maximum(), 19 * ThreadTile::tileHeight + 16 - l->viewport()->height());
    const int scrolls = l->scrollsToTop();
    bar->setValue(bar->maximum());
    // A re-fetched page with the same ids keeps the position.
    manager.getThreads(std::nullopt, true);
    ASSERT_TRUE(drainMainQueue([&] { return manager.partialsLoading.value().is<AskVelmoraThreadManager::LoadingState::Success>(); }));
    drainMainQueue();
    EXPECT_EQ(l->scrollsToTop(), scrolls);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A changed title does not scroll either.
    manager.partials.value()->partials.value()[5]->title.send("Renamed");
    drainMainQueue();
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
    clickTile("mine");
    EXPECT_EQ(manager.currentPartial.value()->id, "mine");
    drainMainQueue();
    EXPECT_TRUE(isCurrent("mine"));
    EXPECT_FALSE(isCurrent("pinned"));
    clickTile("mine");
    EXPECT_EQ(events.of(Command::existing_thread_clicked).size(), 2u);
    // A press on one tile and a release on another is no click.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, onTile("shared"));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, onTile("pinned"));
    EXPECT_EQ(manager.currentPartial.value()->id, "mine");

    clickRename("mine");
    EXPECT_TRUE(list()->isEditing("mine"));
    EXPECT_EQ(list()->titleEditor("mine")->titleField()->width(), ThreadTile::titleWidth(true, true));
    EXPECT_TRUE(list()->titleEditor("mine")->confirmButton()->isVisible());
    manager.setCurrentPartial(list()->rows().partial(row("pinned").row()));
    clickTile("mine");
    EXPECT_EQ(manager.currentPartial.value()->id, "pinned");
    EXPECT_TRUE(list()->isEditing("mine"));
    EXPECT_EQ(events.of(Command::existing_thread_clicked).size(), 2u);
    EXPECT_EQ(events.of(Command::rename_thread_clicked).size(), 1u);
    // Without its button a shared tile's rename spot is the tile.
    hover("shared");
    const QRect spot = list()->renameRect("mine").translated(0, list()->rowRect("shared").top() - list()->rowRect("mine").top());
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, spot.center());
    EXPECT_EQ(manager.currentPartial.value()->id, "shared");
    EXPECT_FALSE(list()->isEditing("shared"));
}

TEST_F(ThreadsPanel, RenamingEndsByTheCheckMarkReturnOrEscapeAndARefusedTitleGoesBack) {
    RecordedEvents events;
    FrozenClock clock; // the title's 200 ms debounce and the field's focus run on it
    fetchList();
    clock.advance(300);
    struct Case {
        const char* name;
        std::function<void(ThreadTitleEditor*)> end;
        int renamedEvents;
    };
    const Case cases[] = {
        {"check mark", [](ThreadTitleEditor* e) { click(e->confirmButton()); }, 1},
        {"Return", [](ThreadTitleEditor* e) { QTest::keyClick(e->titleField()->field(), Qt::Key_Return); }, 0},
        {"Escape", [](ThreadTitleEditor* e) { QTest::keyClick(e->titleField()->field(), Qt::Key_Escape); }, 0},
    };
    const auto rename = [&](const QString& title) {
        clickRename("mine");
        clock.advance(150);
        ASSERT_TRUE(titleField("mine"));
        EXPECT_TRUE(titleField("mine")->hasFocus());
        titleField("mine")->selectAll();
        QTest::keyClicks(titleField("mine"), title);
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const QString title = QString("Trip %1").arg(++n);
        rename(title);
        auto partial = list()->rows().partial(row("mine").row());
        EXPECT_EQ(partial->title.value(), title.toStdString());
        c.end(list()->titleEditor("mine"));
        EXPECT_FALSE(list()->isEditing("mine"));
        EXPECT_EQ(row("mine").data(Qt::DisplayRole).toString(), title);
        EXPECT_EQ(events.of(Command::thread_renamed).size(), std::size_t(c.renamedEvents));
        // The keys that ended the edit stay with it: the thread is not opened.
        EXPECT_EQ(events.of(Command::existing_thread_clicked).size(), 0u);
        clock.advance(300);
        ASSERT_TRUE(drainMainQueue([&] { return threads.thread("mine")->title == title.toStdString(); }));
    }

    // The backend refuses: the tile shows the stored title again, which is not sent again.
    threads.refuseNext(Route::rename, 500);
    rename("Refused");
    auto* field = titleField("mine");
    clock.advance(300);
    ASSERT_TRUE(drainMainQueue([&] { return row("mine").data(Qt::DisplayRole).toString() == "Trip 3"; }));
    // Still editing: the field shows it too.
    ASSERT_TRUE(drainMainQueue([&] { return field->text() == "Trip 3"; }));
    QTest::keyClick(field, Qt::Key_Return);
    clock.advance(300);
    EXPECT_EQ(threads.count(Route::rename), 4u);
}

TEST_F(ThreadsPanel, ATitleTypedAsSoonAsTheListShowsIsSent) {
    FrozenClock clock;
    fetchList();
    // Well within 200 ms of the tiles' coming: the typed title is the user's all the same.
    clickRename("mine");
    clock.advance(50);
    ASSERT_TRUE(titleField("mine"));
    titleField("mine")->selectAll();
    QTest::keyClicks(titleField("mine"), "Trip to Rome");
    click(list()->titleEditor("mine")->confirmButton());
    clock.advance(300);
    ASSERT_TRUE(drainMainQueue([&] { return threads.thread("mine")->title == "Trip to Rome"; }))
        << "the backend holds " << threads.thread("mine")->title;
    // The other tiles' own titles were never sent.
    EXPECT_EQ(threads.count(Route::rename), 1u);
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
        clickTrash(c.id);
        EXPECT_EQ(events.of(c.clicked).size(), 1u);
        ASSERT_EQ(list()->deleteModalId(), c.id);
        auto* confirmation = dynamic_cast<ConfirmationView*>(list()->deleteSheet()->content());
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->heading()->text(), c.heading);
        const auto partial = list()->rows().partial(row(c.id).row());
        EXPECT_EQ(ThreadTile::deleteMessageHtml(partial->owner.isMe, partial->title.value()), c.message);
        EXPECT_EQ(confirmation->confirmButton()->labelView()->text(), c.confirm);
        snapshot(*confirmation, std::string("thread-tile-confirm-") + c.id);
        // Cancel first: nothing is recorded or sent.
        click(confirmation->cancelButton());
        EXPECT_EQ(list()->deleteModalId(), std::nullopt);
        EXPECT_EQ(events.all().size(), 1u);
        clickTrash(c.id);
        confirmation = dynamic_cast<ConfirmationView*>(list()->deleteSheet()->content());
        ASSERT_TRUE(confirmation);
        click(confirmation->confirmButton());
        EXPECT_EQ(events.of(c.done).size(), 1u);
        const std::string id = c.id;
        ASSERT_TRUE(drainMainQueue([&] { return !row(id).isValid(); }));
    }
    EXPECT_EQ(threads.count(Route::remove), 2u);
}

TEST_F(ThreadsPanel, TitlesAreShownAsTheyAreTyped) {
    threads.add({.id = "markup", .title = "<b>Bold</b> & <i>co</i>", .updatedAt = "2024-06-01T10:00:00Z"});
    fetchList();
    EXPECT_EQ(row("markup").data(Qt::DisplayRole).toString(), "<b>Bold</b> & <i>co</i>");
    clickRename("markup");
    EXPECT_EQ(titleField("markup")->text(), "<b>Bold</b> & <i>co</i>");
    EXPECT_EQ(ThreadTile::deleteMessageHtml(true, "<b>Bold</b> & <i>co</i>"),
              "This will delete the thread<b> &lt;b&gt;Bold&lt;/b&gt; &amp; &lt;i&gt;co&lt;/i&gt;.</b>");
}

TEST_F(ThreadsPanel, ALongTitleEndsInAnEllipsisWithinItsWidth) {
    threads.add({.id = "long", .title = "Everything we planned for the offsite in March and what came of it", .updatedAt = "2024-06-01T10:00:00Z"});
    fetchList();
    const QRect r = list()->rowRect("long");
    ASSERT_FALSE(isCurrent("long"));
    snapshot(*view, "thread-list-long-title");
    // Past the title's width the row shows only the panel.
    const auto g = ThreadTile::geometry(r, false, false, true, false);
    const QImage shot = viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QColor panel = shot.pixelColor(QPointF(r.right() - 4, r.top() + 4).toPoint() * ratio);
    int inked = 0;
    for (int x = int(g.title.right()) + 1; x < r.right() - 16; ++x) {
        for (int y = int(g.title.top()); y < int(g.title.bottom()); ++y) inked += shot.pixelColor(QPoint(x, y) * ratio) != panel;
    }
    EXPECT_EQ(inked, 0);
    EXPECT_EQ(row("long").data(Qt::AccessibleTextRole).toString(), "Everything we planned for the offsite in March and what came of it");
}

TEST_F(ThreadsPanel, TheKeyboardMovesAMarkedRowAndOpensIt) {
    RecordedEvents events;
    fetchList();
    manager.setCurrentPartial(list()->rows().partial(row("mine").row()));
    drainMainQueue();
    // Tab from the threads button goes to New Thread, then lands on the open thread, ringed.
    view->threadsButton()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view->threadsButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view->findChild<QWidget*>("newThreadButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(list()->hasFocus());
    EXPECT_TRUE(list()->showsFocusMark());
    EXPECT_EQ(list()->currentIndex(), row("mine"));
    const QColor ring = style::color("links");
    const QRect mine = list()->rowRect("mine");
    EXPECT_EQ(pixelAt(*viewport(), QPoint(mine.center().x(), mine.top() + 1)), ring);
    snapshot(*view, "thread-list-focus");

    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(list()->currentIndex(), row("shared"));
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(manager.currentPartial.value()->id, "shared");
    EXPECT_EQ(events.of(Command::existing_thread_clicked).size(), 1u);
    // A click keeps the focus in the list and takes the mark away.
    clickTile("pinned");
    EXPECT_TRUE(list()->hasFocus());
    EXPECT_FALSE(list()->showsFocusMark());
    EXPECT_NE(pixelAt(*viewport(), QPoint(mine.center().x(), mine.top() + 1)), ring);
}

TEST_F(ThreadsPanel, Gallery) {
    snapshot(*view, "thread-list-loading");
    fetchList();
    // The placeholders are gone from sight at once, not when they are deleted.
    for (auto* placeholders : view->findChildren<QWidget*>("threadsLoadingList")) EXPECT_FALSE(placeholders->isVisible());
    manager.setCurrentPartial(list()->rows().partial(row("mine").row()));
    drainMainQueue();
    hover("shared");
    snapshot(*view, "thread-list");
    // Below the tiles the list shows the panel's grey, not the page's.
    auto* vp = viewport();
    const QPoint below = vp->mapTo(view.get(), QPoint(vp->width() / 2, vp->height() - 4));
    EXPECT_EQ(pixelAt(*view, below), pixelAt(*view, view->panel()->mapTo(view.get(), QPoint(view->panel()->width() / 2, 4))));
    clickRename("mine");
    hover("pinned");
    snapshot(*view, "thread-list-renaming");
    // Started during an outage.
    manager.partialsLoading.send(AskVelmoraThreadManager::LoadingState::error(cloud::CloudError::serviceGone()));
    drainMainQueue();
    snapshot(*view, "thread-list-error");
    manager.threadsVisible.send(false);
    view->refreshVisibility();
    EXPECT_EQ(view->width(), 0);
}

} // namespace
