// The sources sheet offscreen through real events against the fake backend's
// memory and thread routes: the table's states and columns, the cells' hover,
// preview and selection, paging as the list scrolls, and the confirmation
// button that saves the selection and closes the sheet.
#include <algorithm>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "AskPageTestSupport.h"
#include "AskTestSupport.h"
#include "Velmora/ask/SourcePopoverImagePreview.h"
#include "Velmora/ask/SourcesPopoverList.h"
#include "Velmora/ask/SourcesTable.h"
#include "Velmora/ask/ThreadSourcesViews.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "support/CaptureEnvironment.h"
#include "support/MemoryBackend.h"
#include "support/RecordedEvents.h"

namespace sources_sheet_test {

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Route = ThreadBackend::Route;
using Loading = SourcesLoadingState;
using Item = MemoryBackend::Item;

namespace {

constexpr const char* kMemory = "/v1/brief/memory";

std::vector<std::string> ids(const SourceItems& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->id);
    return out;
}

class SourcesSheet : public ::testing::Test {
protected:
    void SetUp() override {
        useSourceResources();
        style::setAnimationsEnabled(false);
    }
    AskVelmoraThreadPtr thread(const std::string& references = "[]") {
        ThreadBackend::Thread t{.id = "t1", .title = "Trip"};
        t.references = QJsonDocument::fromJson(QByteArray::fromStdString(references)).array();
        threads.add(t);
        return *AskVelmoraThread::decode(ThreadJSON{.references = references}.json());
    }
    std::unique_ptr<SourcesSelectionModal> sheet(const AskVelmoraThreadPtr& t) {
        auto s = std::make_unique<SourcesSelectionModal>(Binding<bool>{[this] { return shown; }, [this](bool v) { shown = v; }},
                                                         SourcesSelectionModalViewModel::make(chat, t), t);
        s->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.get()));
        clock.advance(100);
        return s;
    }
    void search(SourcesSelectionModal& s, const QString& text) {
        s.queryBar()->field()->setFocus();
        QTest::keyClicks(s.queryBar()->field(), text);
        clock.advance(300);
        ASSERT_TRUE(drainMainQueue([&] { return s.viewModel()->resultsLoadingState.value().is<Loading::Success>(); }));
        drainMainQueue();
    }
    static void click(QWidget* w, QPoint at = {}) { QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at); }
    static QRect rowRect(SourcesTableColumnView& c, int row) { return c.list()->visualRect(c.columnModel().index(row, 0)); }
    static void clickRow(SourcesTableColumnView& c, int row) { click(c.list()->viewport(), rowRect(c, row).center()); }
    static void moveTo(SourcesTableColumnView& c, std::optional<int> row) {
        const QPoint at = row ? rowRect(c, *row).center() : QPoint(1, c.list()->viewport()->height() - 1);
        QTest::mouseMove(c.list()->viewport(), at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), c.list()->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c.list()->viewport(), &move);
    }
    std::vector<Item> files(int n, const std::string& word = "Plan") {
        std::vector<Item> out;
        for (int i = 0; i < n; ++i) out.push_back({.id = "f" + std::to_string(i), .title = word + " <b>file</b> " + std::to_string(i), .type = "file"});
        return out;
    }

    zudevoz::test::CaptureEnvironment env;
    MemoryBackend memory{env.cloud.backend};
    ThreadBackend threads{env.cloud.backend};
    AskVelmoraThreadManager manager{false};
    AskVelmoraViewModel chat{manager};
    FrozenClock clock;
    bool shown = true;
};

TEST_F(SourcesSheet, TheTableShowsTheHintTheSkeletonColumnsAndTheNoResultsView) {
    memory.setItems({{.id = "w1", .title = "Plan site"}, {.id = "m1", .title = "Plan meeting", .type = "transcription"}});
    auto s = sheet(thread(R"([{"id": "e", "name": "Mail", "application": "com.apple.mail", "type": "abstract", "deepLink": "https://example.com/e"}])"));
    auto* table = s->table();
    // A fresh sheet shows the hint, also for a thread with sources.
    EXPECT_EQ(table->shownState(), "hint");
    QStringList hint;
    for (auto* label : s->findChild<QWidget*>("sourcesHint")->findChildren<QLabel*>()) hint << label->text();
    EXPECT_EQ(hint, (QStringList{"Velmora automatically remember everything that’ve came across your screen.",
                                 "Type in a keyword to find past files, websites, or meetings, and add them as sources."}));
    snapshot(*s, "sources-modal-hint");

    memory.delay(300);
    s->queryBar()->field()->setFocus();
    QTest::keyClicks(s->queryBar()->field(), "plan");
    clock.advance(300);
    EXPECT_EQ(table->shownState(), "loading");
    snapshot(*s, "sources-modal-skeleton");
    // Four columns of the column width side by side, none over another: the ones beyond the sheet scroll into view.
    std::vector<QRect> columns;
    for (auto* c : s->findChildren<QWidget*>(QStringLiteral("skeletonColumn"))) columns.push_back(c->geometry());
    ASSERT_EQ(columns.size(), 4u);
    std::sort(columns.begin(), columns.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].width(), sourcesColumnWidth);
        if (i > 0) {
            EXPECT_GT(columns[i].left(), columns[i - 1].right());
        }
    }
    ASSERT_TRUE(drainMainQueue([&] { return table->shownState() == "table"; }));
    drainMainQueue();
    EXPECT_EQ(table->columnTitles(), (std::vector<QString>{"Web Pages", "Meetings", "Emails"}));
    EXPECT_EQ(table->dividerCount(), 2);
    snapshot(*s, "sources-modal-table");

    // No results: the selection alone keeps the table; without it the no-results view.
    QTest::keyClicks(s->queryBar()->field(), "zzz");
    clock.advance(300);
    ASSERT_TRUE(drainMainQueue([&] { return s->viewModel()->resultsLoadingState.value().is<Loading::Success>(); }));
    drainMainQueue();
    EXPECT_EQ(table->shownState(), "table");
    EXPECT_EQ(table->columnTitles(), std::vector<QString>{"Emails"});
    EXPECT_EQ(table->dividerCount(), 0);
    auto& emails = *table->columns()[0];
    EXPECT_TRUE(emails.toggle()->isVisible());
    EXPECT_EQ(emails.toggle()->countLabel()->text(), "1 Source Selected");
    EXPECT_EQ(emails.columnModel().rowCount(), 0);
    click(emails.toggle()->chevron());
    ASSERT_EQ(emails.columnModel().rowCount(), 1);
    EXPECT_TRUE(emails.columnModel().row(0)->inSelectedGroup);
    // Deselected while a query stands, the source goes back among the results.
    clickRow(emails, 0);
    clock.advance(50);
    drainMainQueue();
    EXPECT_FALSE(emails.toggle()->isVisible());
    ASSERT_EQ(emails.columnModel().rowCount(), 1);
    EXPECT_FALSE(emails.columnModel().row(0)->inSelectedGroup);

    // Nothing found and nothing selected: the no-results view.
    auto other = sheet(thread());
    search(*other, "zzz");
    EXPECT_EQ(other->table()->shownState(), "empty");
    snapshot(*other, "sources-modal-no-results");
}

TEST_F(SourcesSheet, AFailedUploadShowsTheErrorAndTheSheetStaysOpen) {
    memory.setItems(files(3));
    auto s = sheet(thread());
    search(*s, "plan");
    auto& column = *s->table()->columns()[0];
    clickRow(column, 0);
    clock.advance(50);
    clock.advance(100);
    threads.refuseNext(Route::addContext, 500);
    click(s->confirmation()->button());
    ASSERT_TRUE(drainMainQueue([&] { return s->table()->shownState() == "error"; }));
    EXPECT_TRUE(shown);
    snapshot(*s, "sources-modal-error");
    // Confirming again saves and closes.
    click(s->confirmation()->button());
    ASSERT_TRUE(drainMainQueue([&] { return !shown; }));
}

TEST_F(SourcesSheet, CellsPreviewAfterAPauseAndAClickAsksForTheOppositeSelection) {
    RecordedEvents events;
    std::vector<Item> items = files(2);
    items[1].screenshotBlobId = "shot";
    memory.setItems(items);
    memory.putBlob("shot", MemoryBackend::picture({600, 300}, QColor("#6D8BD6")));
    auto s = sheet(thread());
    search(*s, "plan");
    auto& column = *s->table()->columns()[0];
    ASSERT_EQ(column.columnModel().rowCount(), 2);

    // Crossing a cell in under 0.2 s: one hover event, no preview.
    moveTo(column, 0);
    clock.advance(100);
    moveTo(column, std::nullopt);
    clock.advance(200);
    EXPECT_EQ(events.of(telemetry::Command::threads_source_hovered).size(), 1u);
    EXPECT_EQ(column.preview(), nullptr);

    // Staying: the preview opens 0.2 s later, as a meeting without a screenshot.
    moveTo(column, 0);
    clock.advance(200);
    ASSERT_NE(column.preview(), nullptr);
    EXPECT_TRUE(std::holds_alternative<SourcePopoverImagePreview::Meeting>(column.preview()->sourceType()));
    moveTo(column, 1);
    clock.advance(200);
    ASSERT_NE(column.preview(), nullptr);
    EXPECT_TRUE(std::holds_alternative<SourcePopoverImagePreview::Memory>(column.preview()->sourceType()));
    snapshot(*s, "source-cells-cell-hovered");
    snapshot(*column.preview(), "sources-popover-preview-card");

    // A click closes it and selects 0.05 s later.
    clickRow(column, 1);
    EXPECT_EQ(column.preview(), nullptr);
    EXPECT_TRUE(column.category().selectedSources.value().empty());
    clock.advance(50);
    EXPECT_EQ(ids(column.category().selectedSources.value()), std::vector<std::string>{"f1"});
    const auto selected = events.of(telemetry::Command::threads_source_selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].second.at("app"), "the application");
    clock.advance(100);
    EXPECT_EQ(s->confirmation()->button()->labelView()->text(), "Select 1 Source");

    // Unfolded, the selected group comes first; deselecting its last item folds it.
    RecordedEvents more;
    click(column.toggle()->chevron());
    ASSERT_TRUE(column.isSelectedGroupExpanded());
    EXPECT_EQ(more.of(telemetry::Command::source_selected_button_clicked)[0].second.at("value"), "expand");
    ASSERT_TRUE(column.columnModel().row(0)->inSelectedGroup);
    snapshot(*s, "source-cells-selected-group");
    clickRow(column, 0);
    clock.advance(50);
    EXPECT_FALSE(column.isSelectedGroupExpanded());
    EXPECT_FALSE(column.toggle()->isVisible());
    EXPECT_EQ(ids(column.category().sources.value()), (std::vector<std::string>{"f1", "f0"}));
    EXPECT_EQ(more.of(telemetry::Command::threads_source_deleted)[0].second.at("source"), "before_confirmation");
}

TEST_F(SourcesSheet, ScrollingAsksForTheNextPageAtTheRowFifteenFromTheEnd) {
    memory.setItems(files(120));
    auto s = sheet(thread());
    search(*s, "plan");
    auto& column = *s->table()->columns()[0];
    ASSERT_EQ(column.columnModel().rowCount(), 50);
    const auto before = env.cloud.backend.requests(kMemory).size();
    auto* bar = column.list()->verticalScrollBar();
    // Down to row 30: nothing yet.
    column.list()->scrollTo(column.columnModel().index(30, 0), QAbstractItemView::PositionAtBottom);
    drainMainQueue();
    EXPECT_EQ(env.cloud.backend.requests(kMemory).size(), before);
    column.list()->scrollTo(column.columnModel().index(35, 0), QAbstractItemView::PositionAtBottom);
    ASSERT_TRUE(drainMainQueue([&] { return column.columnModel().rowCount() == 100; }));
    EXPECT_EQ(env.cloud.backend.requests(kMemory).back().query.queryItemValue("search_after"), "0.0,49.0");
    // The rows added keep the place: the list has not jumped to its top.
    EXPECT_GT(bar->value(), 0);
    column.list()->scrollTo(column.columnModel().index(85, 0), QAbstractItemView::PositionAtBottom);
    ASSERT_TRUE(drainMainQueue([&] { return column.columnModel().rowCount() == 120; }));
    EXPECT_EQ(env.cloud.backend.requests(kMemory).size(), before + 2);
    // The last page came without a cursor: its row 15 from the end asks for nothing,
    // since a search without one would start again and repeat the list.
    const auto asked = column.category().viewModel->requestsSent();
    column.list()->scrollTo(column.columnModel().index(105, 0), QAbstractItemView::PositionAtBottom);
    column.list()->scrollTo(column.columnModel().index(119, 0), QAbstractItemView::PositionAtBottom);
    drainMainQueue();
    EXPECT_EQ(column.category().viewModel->requestsSent(), asked);
    EXPECT_EQ(column.columnModel().rowCount(), 120);
}

TEST_F(SourcesSheet, TheButtonShowsTheThreadsOwnSourcesOrSavesTheSelection) {
    RecordedEvents events;
    constexpr const char* refs =
        R"([{"id": "a", "name": "A", "application": "com.apple.finder", "type": "file", "deepLink": "file:///a"},
            {"id": "b", "name": "B", "application": "com.apple.finder", "type": "file", "deepLink": "file:///b"},
            {"id": "c", "name": "C", "application": "com.apple.finder", "type": "file", "deepLink": "file:///c"}])";
    memory.setItems(files(2, "Budget"));
    auto t = thread(refs);
    auto s = std::make_unique<SourcesSelectionModal>(Binding<bool>{[this] { return shown; }, [this](bool v) { shown = v; }},
                                                     SourcesSelectionModalViewModel::make(chat, t), t);
    s->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.get()));
    EXPECT_EQ(s->confirmation()->button()->labelView()->text(), "Select Sources");
    clock.advance(100);
    EXPECT_EQ(s->confirmation()->button()->labelView()->text(), "3 Sources Selected");
    EXPECT_TRUE(s->confirmation()->showsSelection());

    // The first form opens the thread's sources, without the add row.
    click(s->confirmation()->button());
    ASSERT_TRUE(s->popover());
    auto* list = childOf<SourcesPopoverList>(*s->popover());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->addSourcesButton(), nullptr);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(events.of(telemetry::Command::threads_view_selected_sources).size(), 1u);
    snapshot(*s->popover(), "sources-popover-in-modal");
    s->popover()->hide();
    drainMainQueue();
    EXPECT_FALSE(s->shouldShowPopover());

    // A search's success closes nothing; selecting one more result saves four sources and closes once.
    search(*s, "budget");
    EXPECT_TRUE(shown);
    auto& files = *s->table()->columns()[0];
    clickRow(files, files.columnModel().rowCount() - 1);
    clock.advance(50);
    clock.advance(100);
    EXPECT_EQ(s->confirmation()->button()->labelView()->text(), "Select 4 Sources");
    click(s->confirmation()->button());
    ASSERT_TRUE(drainMainQueue([&] { return !shown; }));
    EXPECT_EQ(events.of(telemetry::Command::threads_selected_sources_confirmed).size(), 1u);
    EXPECT_EQ(t->references.value().size(), 4u);
    EXPECT_TRUE(events.of(telemetry::Command::threads_source_selection_cross_button_clicked).empty());
}

TEST_F(SourcesSheet, LabelsCountSources) {
    struct Case {
        int n;
        const char* selected;
        const char* select;
    };
    const Case cases[] = {{0, "0 Source Selected", "Select Sources"}, {1, "1 Source Selected", "Select 1 Source"},
                          {2, "2 Sources Selected", "Select 2 Sources"}, {4, "4 Sources Selected", "Select 4 Sources"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(SourceConfirmationButton::selectedLabel(c.n), c.selected);
        EXPECT_EQ(SourceConfirmationButton::selectLabel(c.n), c.select);
        EXPECT_EQ(SelectedSourcesToggleView::countText(c.n), c.selected);
    }
}

TEST_F(SourcesSheet, TheCrossClosesWithoutSavingAndRecordsItsEvent) {
    RecordedEvents events;
    auto s = sheet(thread());
    click(s->findChild<QWidget*>("close"));
    EXPECT_FALSE(shown);
    EXPECT_EQ(events.of(telemetry::Command::threads_source_selection_cross_button_clicked).size(), 1u);
    EXPECT_TRUE(env.cloud.backend.requests("/v1/thread/t1/context").empty());
    // With nothing selected the button does nothing.
    shown = true;
    click(s->confirmation()->button());
    EXPECT_TRUE(events.of(telemetry::Command::threads_selected_sources_confirmed).empty());
}

} // namespace

}  // namespace sources_sheet_test
