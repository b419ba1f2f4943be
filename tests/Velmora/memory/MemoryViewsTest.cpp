// The memory views offscreen against the fake backend: the results area's
// states, the grid and list with paging and opening, the tile overlay's block
// flow, the filters, the pages and the dot's memory widget. Each state is
// also drawn into the gallery.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include "../ask/AskTestSupport.h"
#include "../ui/controls/ControlsTestSupport.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/dot/InvokedDotSearchBarView.h"
#include "Velmora/dot/MemoryWidget.h"
#include "Velmora/memory/MemoryFiltersView.h"
#include "Velmora/memory/MemoryPlaceholders.h"
#include "Velmora/memory/MemoryResultsView.h"
#include "Velmora/memory/MemoryView.h"
#include "Velmora/memory/VmFilterDropdown.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/controls/VmSelectableView.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/SearchableDropdownList.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "support/CaptureEnvironment.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/MeetingBackend.h"
#include "support/MemoryBackend.h"
#include "support/ScrollGround.h"
#include "support/StringsTable.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"

namespace memory_views_test {

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Page = MemoryNavigationViewModel::Page;
using Loading = MemoryViewModel::LoadingState;
using Shown = MemoryResultsView::Shown;
using Item = MemoryBackend::Item;
using telemetry::Command;

namespace {

std::vector<Item> sampleItems(int count) {
    const char* kinds[] = {"web", "abstract", "file", "web_history", "transcription"};
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
        Item item{.id = "r" + std::to_string(i), .title = "Result <b>" + std::to_string(i) + "</b> with a long title that goes on",
                  .type = kinds[i % 5], .content = "Some content of result " + std::to_string(i)};
        if (i % 5 == 0) item.screenshotBlobId = "shot-" + std::to_string(i % 3);
        if (item.type == "transcription") item.bundleIdentifier = "us.zoom.xos";
        items.push_back(item);
    }
    return items;
}

// The list's own drawing of `area` (viewport points), without the hover overlay.
QImage cells(QListView& view, const QRect& area) {
    const qreal ratio = view.devicePixelRatioF();
    QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.viewport()->render(&image, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    return image;
}

// Mean and largest difference of the channels of `a` and `b` (b read `shift` pixels further on) over `inner`.
std::pair<double, int> difference(const QImage& a, const QImage& b, const QRect& inner, int shift = 0) {
    double sum = 0;
    int most = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x + shift, y + shift);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                most = std::max(most, std::abs(d));
            }
        }
    }
    return {sum / (3.0 * inner.width() * inner.height()), most};
}

} // namespace

class MemoryViews : public ::testing::Test {
protected:
    void SetUp() override {
        useSourceResources();
        SettingsManager::shared().setVisualSearch(true);
        memory.putBlob("shot-0", MemoryBackend::picture({1280, 800}, QColor("#6D8BD6")));
        memory.putBlob("shot-1", MemoryBackend::picture({1280, 800}, QColor("#E7B36A")));
        memory.putBlob("shot-2", MemoryBackend::picture({1280, 800}, QColor("#5BAA8A")));
        memory.setFilters({{"com.apple.Safari", "Safari"}, {"com.apple.Notes", "Notes"}}, {{"p1", "Ada Lovelace"}, {"p2", "Grace Hopper"}}, {});
        JSON record = MeetingBackend::recordJSON(MeetingBackend::Meeting{.id = "r4", .userSpeakers = {{"A", "Ada"}}, .systemSpeakers = {{"B", "Bob"}}});
        record.set({"speaker_labels"}, JSON(JSON::Array{JSON("Speaker_A"), JSON("Speaker_B"), JSON("Speaker_C")}));
        meetings.addRecord(record);
    }
    FakeBackend& backend() { return env.cloud.backend; }
    std::size_t searches() { return backend().requests("/v1/brief/memory").size(); }
    // The address (or application) stands on the Block List.
    static bool blocked(const QString& address) {
        const auto list = zudevoz::Blocklist::read();
        return std::any_of(list.begin(), list.end(), [&](const QUrl& u) { return u.toString() == address; });
    }
    static bool settled(MemoryViewModel& model) {
        return drainMainQueue([&] { return model.resultsLoadingState.value().finishedLoading() && model.filtersLoadingState.value().finishedLoading(); });
    }
    std::shared_ptr<MemoryViewModel> loaded(Page page, int count) {
        memory.setItems(sampleItems(count));
        auto model = std::make_shared<MemoryViewModel>(page, false);
        EXPECT_TRUE(settled(*model));
        return model;
    }
    // Three items to block: one of a named application's and two of another's.
    void setBlockableItems(const char* secondsApplication = "com.example.unknown") {
        memory.setItems({{.id = "a", .title = "Notes", .bundleIdentifier = "com.apple.Safari", .type = "abstract"},
                         {.id = "b", .title = "Tool", .bundleIdentifier = secondsApplication, .type = "web"},
                         {.id = "c", .title = "Plan", .bundleIdentifier = "com.example.unknown", .type = "web"}});
    }
    // The page of all results, settled, then shown at 900 by 600; `grid` is
    // null if it did not show.
    struct ShownResults {
        std::shared_ptr<MemoryViewModel> model = std::make_shared<MemoryViewModel>(Page::all, false);
        bool settled = MemoryViews::settled(*model);
        MemoryResultsView view{model};
        MemoryResultsCollection* grid = show(view);
    };
    static MemoryResultsCollection* show(MemoryResultsView& view) {
        view.resize(900, 600);
        if (!showAndWait(view)) return nullptr;
        drainMainQueue();
        return view.collection();
    }
    // The pointer moved to a point of the grid, as a hand moves it.
    static void movePointer(MemoryResultsCollection& grid, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), grid.viewport()->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &move);
    }
    static QPoint tileCentre(MemoryResultsCollection& grid, int row) {
        return grid.delegate().tileRect(grid.visualRect(grid.model()->index(row, 0))).center().toPoint();
    }
    std::unique_ptr<QWidget> window(int width = 1000, int height = 700) {
        auto w = std::make_unique<QWidget>();
        w->resize(width, height);
        style::setBackgroundColor(*w, style::color("neutral-50"));
        return w;
    }

    NoAnimations noAnimations;
    zudevoz::test::CaptureEnvironment env;
    MemoryBackend memory{env.cloud.backend};
    MeetingBackend meetings{env.cloud.backend};
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
};

TEST_F(MemoryViews, TheResultsAreaFollowsTheStateTheListAndTheSetting) {
    auto model = loaded(Page::all, 3);
    MemoryResultsView view(model);
    view.resize(900, 600);
    ASSERT_TRUE(showAndWait(view));
    struct Case {
        const char* what;
        Loading state;
        bool withResults;
        bool grid;
        Shown shown;
    };
    const auto results = model->results.value();
    const Case cases[] = {
        {"success, empty", Loading::success(), false, true, Shown::empty},
        {"idle, empty", Loading::idle(), false, true, Shown::gridLoading},
        {"loading in the list", Loading::loading(), false, false, Shown::listLoading},
        {"background loading, empty", Loading::backgroundLoading(), false, true, Shown::grid},
        {"error with results held", Loading::error(cloud::CloudError::httpError(500)), true, true, Shown::error},
        {"success as a grid", Loading::success(), true, true, Shown::grid},
        {"success as a list", Loading::success(), true, false, Shown::list},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsManager::shared().setVisualSearch(c.grid);
        model->results.send(c.withResults ? results : MemoryViewModel::Results{});
        model->resultsLoadingState.send(c.state);
        drainMainQueue();
        EXPECT_EQ(view.shown(), c.shown);
        EXPECT_TRUE(view.current()->isVisible());
    }
    // The empty view names the page's help, or the query.
    model->results.send({});
    model->resultsLoadingState.send(Loading::loading());
    drainMainQueue();
    model->resultsLoadingState.send(Loading::success());
    drainMainQueue();
    auto* empty = dynamic_cast<MemoryResultsEmptyView*>(view.current());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->texts(), std::vector<QString>{"You can find anything you've seen, said, or heard here."});
    EXPECT_EQ(MemoryResultsView::helpMessage(Page::meetings), "You can find Velmora transcribed meetings here.");
}

TEST_F(MemoryViews, TheEmptyViewShowsTheQueryOrTheHelpAboveTheCentre) {
    struct Case {
        QString help, query;
        std::vector<QString> texts;
    };
    const Case cases[] = {
        {"Help", "", {"Help"}},
        {"", "", {}},
        {"Help", " ", {"We couldn't find any results for", " "}},
        {"Help", "budget", {"We couldn't find any results for", "budget"}},
    };
    for (const auto& c : cases) {
        MemoryResultsEmptyView view(c.help, c.query);
        view.resize(400, 600);
        ASSERT_TRUE(showAndWait(view));
        EXPECT_EQ(view.texts(), c.texts);
        const double centre = view.column()->geometry().center().y() + 0.5;
        EXPECT_NEAR(centre, 300 - 60, 1.5);
        if (!c.query.isEmpty() && c.query != " ") snapshot(view, "memory-empty-query");
    }
}

TEST_F(MemoryViews, TheGridPagesFromTheFifteenthFromLastOpensOnAClickAndMakesMeetingModelsOnce) {
    memory.setItems(sampleItems(120));
    auto model = std::make_shared<MemoryViewModel>(Page::all, false);
    ASSERT_TRUE(settled(*model));
    auto w = window(940, 700);
    auto* view = new MemoryResultsView(model, w.get());
    view->resize(w->size());
    ASSERT_TRUE(showAndWait(*w));
    drainMainQueue();
    ASSERT_EQ(view->shown(), Shown::grid);
    auto* grid = view->collection();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(searches(), 1u);
    // Three columns of 280 fit in 930; the cards keep their size.
    const QRect first = grid->visualRect(view->model().index(0));
    EXPECT_EQ(grid->visualRect(view->model().index(2)).top(), first.top());
    EXPECT_GT(grid->visualRect(view->model().index(3)).top(), first.top());
    EXPECT_EQ(grid->delegate().cardRect(first).size(), QSizeF(280, 264));
    drainMainQueue([&] { return false; }, std::chrono::milliseconds(300));
    snapshot(*w, "memory-grid");

    // Scrolling the 36th card (the fifteenth from last) into view asks for the next page once.
    grid->scrollTo(view->model().index(29));
    drainMainQueue();
    EXPECT_EQ(searches(), 1u);
    grid->scrollTo(view->model().index(35));
    ASSERT_TRUE(drainMainQueue([&] { return model->results.value().size() == 100; }));
    EXPECT_EQ(searches(), 2u);
    grid->scrollToTop();
    grid->scrollTo(view->model().index(35));
    drainMainQueue();
    EXPECT_EQ(searches(), 2u); // no longer the fifteenth from last

    // Drawing again makes no new meeting requests.
    const auto meetingRequests = [&] {
        std::size_t n = 0;
        for (const auto& r : backend().requests()) n += r.path.startsWith("/v1/meeting/");
        return n;
    };
    grid->scrollToTop();
    grid->viewport()->repaint();
    const auto made = view->model().meetingModelCount();
    const auto asked = meetingRequests();
    EXPECT_GT(made, 0u);
    for (int i = 0; i < 3; ++i) grid->viewport()->repaint();
    drainMainQueue();
    EXPECT_EQ(view->model().meetingModelCount(), made);
    EXPECT_EQ(meetingRequests(), asked);

    // A click on a card opens its link.
    RecordedEvents events;
    const QRect card = grid->visualRect(view->model().index(1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->delegate().cardRect(card).center().toPoint() + QPoint(0, 100));
    ASSERT_FALSE(workspace->opened().empty());
    EXPECT_EQ(workspace->opened().back().url, "https://example.com/r1");
    EXPECT_EQ(events.of(Command::all_memory_item_opened).size(), 1u);

    // The list shows the same results at once.
    SettingsManager::shared().setVisualSearch(false);
    drainMainQueue();
    EXPECT_EQ(view->shown(), Shown::list);
    auto* list = view->collection();
    EXPECT_FALSE(list->delegate().gridView());
    EXPECT_EQ(list->visualRect(view->model().index(0)).height(), 16 + 232);
    drainMainQueue([&] { return false; }, std::chrono::milliseconds(300));
    snapshot(*w, "memory-list");
    SettingsManager::shared().setVisualSearch(true);
}

// The keyboard goes through the results as the pointer does: Tab reaches the
// grid with a ring round the current tile's card, the arrows move it from
// tile to tile, Return opens the tile, and Tab goes on to the tile's buttons.
TEST_F(MemoryViews, TheKeyboardGoesFromTileToTileOpensOneAndReachesItsButtons) {
    memory.setItems(sampleItems(6));
    auto model = std::make_shared<MemoryViewModel>(Page::all, false);
    ASSERT_TRUE(settled(*model));
    auto w = window(940, 700);
    auto* before = new QLineEdit(w.get());
    before->setGeometry(10, 10, 200, 24);
    auto* view = new MemoryResultsView(model, w.get());
    view->setGeometry(0, 40, 940, 660);
    ASSERT_TRUE(showAndWait(*w));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    drainMainQueue();
    auto* grid = view->collection();
    ASSERT_NE(grid, nullptr);
    const auto rings = [&] {
        std::vector<QWidget*> shown;
        for (QWidget* mark : w->findChildren<QWidget*>("focusMark")) {
            if (mark->isVisible()) shown.push_back(mark);
        }
        return shown;
    };
    const auto cardOf = [&](int row) {
        const QRect card = grid->delegate().cardRect(grid->visualRect(view->model().index(row))).toAlignedRect();
        return QRect(grid->viewport()->mapTo(w.get(), card.topLeft()), card.size());
    };

    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    drainMainQueue();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    ASSERT_EQ(rings().size(), 1u);
    EXPECT_EQ(rings()[0]->geometry(), cardOf(0).adjusted(-4, -4, 4, 4));
    snapshot(*w, "memory-grid-keyboard");

    QTest::keyClick(grid, Qt::Key_Right);
    drainMainQueue();
    EXPECT_EQ(grid->currentIndex().row(), 1);
    ASSERT_EQ(rings().size(), 1u) << "the ring stays behind on the tile the keyboard left";
    EXPECT_EQ(rings()[0]->geometry(), cardOf(1).adjusted(-4, -4, 4, 4));
    // The tile shows its buttons as a hovered one does.
    ASSERT_NE(grid->overlay(), nullptr);
    EXPECT_EQ(grid->overlay()->item()->id, view->model().item(1)->id);

    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_FALSE(workspace->opened().empty());
    EXPECT_EQ(workspace->opened().back().url, "https://example.com/r1");

    QTest::keyClick(grid, Qt::Key_Tab);
    drainMainQueue();
    EXPECT_EQ(QApplication::focusWidget(), grid->overlay()->askButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    drainMainQueue();
    EXPECT_EQ(QApplication::focusWidget(), grid->overlay()->blockButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    drainMainQueue();
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // Leaving the results takes the tile's buttons away with the keyboard.
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    drainMainQueue();
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(grid->overlay(), nullptr);
}

// The backend marks the words of a result's title that the query matched:
// found without a query, a title is plain; found with one, its marks show as
// bold and underline and never as text. The dot's list shows titles alike.
TEST_F(MemoryViews, ResultTitlesShowTheSearchsMarksOnlyWhenFoundWithAQuery) {
    memory.setItems({Item{.id = "p", .title = "Quarterly <b>plan</b>", .type = "web", .content = "Budget"},
                     Item{.id = "n", .title = "<u>Plan</u> notes</b>", .type = "abstract", .content = "Cards"}});
    auto model = std::make_shared<MemoryViewModel>(Page::all, false);
    ASSERT_TRUE(settled(*model));
    auto w = window(940, 420);
    auto* view = new MemoryResultsView(model, w.get());
    view->resize(w->size());
    MemoryWidget dot(model, CardWidgetActions{});
    ASSERT_TRUE(showAndWait(*w));
    drainMainQueue();
    auto titles = [](const MemoryResultsModel& rows) {
        std::vector<StyledText> out;
        for (int r = 0; r < rows.rowCount(); ++r) out.push_back(rows.title(*rows.item(r)));
        return out;
    };
    const auto& dotRows = static_cast<const MemoryResultsModel&>(*dot.list()->model());
    const struct {
        QString query;
        std::vector<StyledText> shown;
        const char* picture;
    } steps[] = {
        {"", {{{"Quarterly plan"}}, {{"Plan notes"}}}, "memory-grid-titles-not-searched"},
        {"plan", {{{"Quarterly "}, {"plan", true, false}}, {{"Plan", false, true}, {" notes"}}}, "memory-grid-titles-searched"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.query.toStdString());
        model->query.send(step.query);
        ASSERT_TRUE(drainMainQueue([&] {
            return model->resultsQuery() == step.query && model->resultsLoadingState.value().is<Loading::Success>() && view->model().rowCount() == 2;
        }));
        drainMainQueue();
        EXPECT_EQ(titles(view->model()), step.shown);
        EXPECT_EQ(titles(dotRows), step.shown);
        EXPECT_EQ(view->model().data(view->model().index(1), Qt::AccessibleTextRole).toString(), "Plan notes");
        snapshot(*w, step.picture);
    }
}

TEST_F(MemoryViews, FewerThanFifteenNeverPageExactlyFifteenPageAtOnce) {
    for (int count : {14, 15}) {
        SCOPED_TRACE(count);
        backend().on("GET", "/v1/brief/memory", FakeBackend::Reply::json(200, MemoryBackend::hits(sampleItems(count), std::pair(0.0, 1.0))));
        backend().clearRequests();
        auto model = std::make_shared<MemoryViewModel>(Page::all, false);
        ASSERT_TRUE(settled(*model));
        MemoryResultsView view(model);
        view.resize(900, 600);
        ASSERT_TRUE(showAndWait(view));
        drainMainQueue([&] { return searches() == 2; }, std::chrono::seconds(2));
        EXPECT_EQ(searches(), count == 15 ? 2u : 1u);
    }
}

TEST_F(MemoryViews, ALongQueryEndsInAnEllipsisInsteadOfBeingCut) {
    const QString query = QString("quarterly-planning-budget-review-").repeated(8);
    MemoryResultsEmptyView view("Help", query);
    view.resize(320, 400);
    ASSERT_TRUE(showAndWait(view));
    auto* shown = dynamic_cast<ElidedText*>(view.findChild<QLabel*>("query"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), query);
    EXPECT_EQ(shown->toolTip(), query);
    EXPECT_TRUE(shown->shownText().endsWith(QStringLiteral("…"))) << shown->shownText().toStdString();
    EXPECT_LE(shown->mapTo(&view, QPoint(shown->width(), 0)).x(), view.width());
    EXPECT_GE(shown->mapTo(&view, QPoint(0, 0)).x(), 0);
    snapshot(view, "memory-empty-long-query");
}

TEST_F(MemoryViews, ThePagesFixedTextsComeFromTheStringsTable) {
    StringsTable table(R"({"Filters": "Filter", "Block": "Sperren", "Undo": "Rückgängig", "not_found_any_result": "Nichts gefunden für",
                           "You can find anything you've seen, said, or heard here.": "Hier findest du alles.",
                           "Block all %@": "Alles von %@ sperren", "from this application": "dieser Anwendung",
                           "People": "Personen"})");
    MemoryResultsEmptyView notFound("Help", "budget");
    EXPECT_EQ(notFound.texts(), (std::vector<QString>{"Nichts gefunden für", "budget"}));
    EXPECT_EQ(MemoryResultsView::helpMessage(Page::all), "Hier findest du alles.");
    EXPECT_EQ(MemoryResultScreenshotBlurView::blockAllText(std::nullopt), "Alles von dieser Anwendung sperren");
    EXPECT_EQ(MemoryDropdowns::title(FilterType::people, Page::all), "Personen");

    auto model = loaded(Page::all, 3);
    MemoryDropdowns dropdowns(model);
    EXPECT_EQ(dropdowns.findChild<QLabel*>("filtersLabel")->text(), "Filter");
    MemoryResultsView view(model);
    view.resize(900, 600);
    ASSERT_TRUE(showAndWait(view));
    drainMainQueue();
    auto* grid = view.collection();
    ASSERT_NE(grid, nullptr);
    const QRectF tile = grid->delegate().tileRect(grid->visualRect(view.model().index(0)));
    QTest::mouseMove(grid->viewport(), tile.center().toPoint());
    grid->hoverRow(0);
    ASSERT_NE(grid->overlay(), nullptr);
    EXPECT_EQ(grid->overlay()->blockLabel()->text(), "Sperren");
}

TEST_F(MemoryViews, ABlockComesThreeSecondsAfterTheChoiceAndItsNoticeAndUndoOutliveTheSearch) {
    setBlockableItems();
    FrozenClock clock;
    ShownResults results;
    ASSERT_TRUE(results.settled);
    ASSERT_NE(results.grid, nullptr);
    auto& [model, settledFirst, view, grid] = results;
    auto* notice = view.blockNotice();
    // The pointer moved onto the row's tile.
    const auto hover = [&](int row) {
        movePointer(*grid, tileCentre(*grid, row));
        return grid->overlay();
    };
    const auto click = [](QWidget* target) {
        QTest::mouseClick(target, Qt::LeftButton);
        drainMainQueue();
    };
    const auto settledResults = [&](std::size_t count) {
        return drainMainQueue([&] { return model->resultsLoadingState.value().finishedLoading() && model->results.value().size() == count; });
    };

    // Choosing, then Undo on the tile two seconds later: nothing is blocked and the notice goes.
    RecordedEvents events;
    auto* overlay = hover(0);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->askButton()->isVisible());
    click(overlay->blockButton());
    EXPECT_TRUE(overlay->blockBtnActive());
    EXPECT_FALSE(overlay->askButton()->isVisible());
    // The application by the name the user knows it by, not its identifier's.
    EXPECT_EQ(overlay->blockApplicationButton()->findChild<QLabel*>()->text(), "Block all Safari");
    snapshot(view, "memory-tile-block-choices");
    click(overlay->blockApplicationButton());
    EXPECT_EQ(overlay->blockLabel()->text(), "Undo");
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text()->text(), "Safari has been added to your Block List in Settings");
    EXPECT_TRUE(notice->undoButton()->isVisible());
    snapshot(view, "memory-tile-block-pending");
    ASSERT_EQ(events.of(Command::all_memory_item_blocked).size(), 1u);
    EXPECT_EQ(events.of(Command::all_memory_item_blocked)[0].second, (std::map<std::string, std::string>{{"value", "app"}, {"source", "AppleSafari"}}));
    clock.advance(2000);
    click(overlay->blockButton());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(overlay->askButton()->isVisible());
    clock.advance(2000);
    EXPECT_FALSE(blocked("com.apple.Safari"));

    // Only this item: made at three seconds; the search that follows removes
    // the tile but leaves the notice and its Undo.
    const auto before = searches();
    click(overlay->blockButton());
    click(overlay->blockItemButton());
    EXPECT_EQ(notice->text()->text(), QString::fromUtf8("\u2018Notes\u2019 has been added to your Block List in Settings"));
    const QPoint undoOnTile = overlay->blockButton()->mapTo(grid->viewport(), overlay->blockButton()->rect().center());
    clock.advance(2999);
    EXPECT_FALSE(blocked("https://example.com/a"));
    clock.advance(1);
    EXPECT_TRUE(blocked("https://example.com/a"));
    ASSERT_TRUE(drainMainQueue([&] { return searches() > before; }));
    ASSERT_TRUE(settledResults(2));
    EXPECT_TRUE(notice->isVisible()) << "the search took the notice away";
    EXPECT_TRUE(notice->undoButton()->isVisible());
    snapshot(view, "memory-block-notice-after-search");

    // A click on the tile that took the blocked one's place under the still
    // pointer opens nothing.
    const auto opened = workspace->opened().size();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, undoOnTile);
    EXPECT_EQ(workspace->opened().size(), opened);
    EXPECT_TRUE(notice->isVisible());

    // Undo, two seconds after the block: the address leaves the list and the item comes back.
    clock.advance(2000);
    click(notice->undoButton());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(blocked("https://example.com/a"));
    ASSERT_TRUE(settledResults(3));

    // Left alone, the notice stays eight seconds in all; the block stays.
    overlay = hover(2);
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->item()->id, "c");
    click(overlay->blockButton());
    click(overlay->blockItemButton());
    clock.advance(3000);
    ASSERT_TRUE(settledResults(2));
    clock.advance(4999);
    EXPECT_TRUE(notice->isVisible());
    clock.advance(1);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(blocked("https://example.com/c"));

    // An application without a known name.
    overlay = hover(1);
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->item()->id, "b");
    click(overlay->blockButton());
    EXPECT_EQ(overlay->blockApplicationButton()->findChild<QLabel*>()->text(), "Block all from this application");
    events.clear();
    click(overlay->blockApplicationButton());
    EXPECT_EQ(notice->text()->text(), "This application has been added to your Block List in Settings");
    EXPECT_EQ(events.of(Command::all_memory_item_blocked)[0].second, (std::map<std::string, std::string>{{"value", "app"}}));
    clock.advance(3000);
    EXPECT_TRUE(blocked("com.example.unknown"));
}

TEST_F(MemoryViews, UndoOnTheNoticeTakesTheBlockBackWheneverItIsOffered) {
    setBlockableItems();
    // Seconds after the choice: before the block is made, as it is made (its
    // search under way), and once its search has taken the tile away.
    for (const std::int64_t at : {1000, 3000, 6000}) {
        SCOPED_TRACE(at);
        FrozenClock clock;
        ShownResults results;
        ASSERT_TRUE(results.settled);
        ASSERT_NE(results.grid, nullptr);
        auto& [model, settledFirst, view, grid] = results;
        movePointer(*grid, tileCentre(*grid, 0));
        auto* overlay = grid->overlay();
        ASSERT_NE(overlay, nullptr);
        ASSERT_EQ(overlay->item()->id, "a");
        QTest::mouseClick(overlay->blockButton(), Qt::LeftButton);
        drainMainQueue();
        QTest::mouseClick(overlay->blockItemButton(), Qt::LeftButton);
        drainMainQueue();

        const auto before = searches();
        clock.advance(at);
        if (at >= 6000) ASSERT_TRUE(drainMainQueue([&] { return model->resultsLoadingState.value().finishedLoading() && model->results.value().size() == 2; }));
        auto* notice = view.blockNotice();
        ASSERT_TRUE(notice->isVisible());
        ASSERT_TRUE(notice->undoButton()->isVisible()) << "Undo is offered";
        EXPECT_EQ(blocked("https://example.com/a"), at >= 3000);
        QTest::mouseClick(notice->undoButton(), Qt::LeftButton);
        drainMainQueue();
        EXPECT_FALSE(notice->isVisible());
        EXPECT_FALSE(blocked("https://example.com/a")) << "the address stayed on the Block List";
        if (at < 3000) {
            // The tile, still there under the pointer, gives up its Undo with the notice's.
            ASSERT_EQ(grid->overlay(), overlay);
            EXPECT_FALSE(overlay->blockOperationSelected());
            EXPECT_EQ(overlay->blockLabel()->text(), "Block");
        }
        EXPECT_TRUE(drainMainQueue([&] {
            return model->resultsLoadingState.value().finishedLoading() && model->results.value().size() == 3 && view.model().rowCount() == 3;
        })) << "the item stayed out of Memory";
        if (at >= 3000) EXPECT_GT(searches(), before + 1) << "no search after the Undo";
        // The notice's own end, later, changes nothing.
        clock.advance(10000);
        EXPECT_FALSE(blocked("https://example.com/a"));
        EXPECT_EQ(model->results.value().size(), 3u);
    }
}

// The pointer rests on the tile's Undo after the choice, as a hand leaves it
// there: the Undo stays offered there while the notice offers it, through the
// block's search that takes the tile away at three seconds, and a click
// through the window takes the block back.
TEST_F(MemoryViews, UndoOnTheTileUnderAStillPointerTakesTheBlockBackWhileItsNoticeOffersIt) {
    setBlockableItems();
    // -1: nobody clicks, and the notice ends at eight seconds.
    for (const std::int64_t at : {1000, 3000, 6000, -1}) {
        SCOPED_TRACE(at);
        FrozenClock clock;
        ShownResults results;
        ASSERT_TRUE(results.settled);
        ASSERT_NE(results.grid, nullptr);
        auto& [model, settledFirst, view, grid] = results;
        QWindow* window = view.windowHandle();
        const auto centre = [&](QWidget* w) { return w->mapTo(&view, w->rect().center()); };
        // The cursor goes along: hiding the results while they load then
        // tells the widgets under it that they lost it, as a desktop does.
        const auto moveTo = [&](QPoint at) {
            QCursor::setPos(view.mapToGlobal(at));
            QTest::mouseMove(window, at);
            drainMainQueue();
        };
        const auto clickAt = [&](QPoint at) {
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
            drainMainQueue();
        };
        moveTo(grid->viewport()->mapTo(&view, grid->delegate().tileRect(grid->visualRect(view.model().index(0))).center().toPoint()));
        auto* overlay = grid->overlay();
        ASSERT_NE(overlay, nullptr);
        ASSERT_EQ(overlay->item()->id, "a");
        const QPoint undo = centre(overlay->blockButton());
        moveTo(undo);
        clickAt(undo);
        const QPoint only = centre(overlay->blockItemButton());
        moveTo(only);
        clickAt(only);
        moveTo(undo);
        ASSERT_EQ(overlay->blockLabel()->text(), "Undo");

        const auto settledWith = [&](std::size_t count) {
            return drainMainQueue([&] { return model->resultsLoadingState.value().finishedLoading() && view.model().rowCount() == int(count); });
        };
        if (at < 0) {
            clock.advance(3000);
            ASSERT_TRUE(settledWith(2));
            ASSERT_NE(grid->overlay(), nullptr);
            clock.advance(5000);
            drainMainQueue();
            EXPECT_FALSE(view.blockNotice()->isVisible());
            EXPECT_TRUE(!grid->overlay() || grid->overlay()->blockLabel()->text() != "Undo") << "an Undo the notice no longer offers";
            EXPECT_TRUE(blocked("https://example.com/a"));
            continue;
        }
        clock.advance(at);
        if (at >= 3000) ASSERT_TRUE(settledWith(2));
        EXPECT_EQ(blocked("https://example.com/a"), at >= 3000);
        const auto* shown = grid->overlay();
        EXPECT_TRUE(shown && shown->blockLabel()->text() == "Undo") << "the tile's Undo went with the tile";
        if (at == 6000) snapshot(view, "memory-tile-undo-after-search");
        clickAt(undo);
        EXPECT_FALSE(blocked("https://example.com/a")) << "the address stayed on the Block List";
        EXPECT_FALSE(view.blockNotice()->isVisible());
        EXPECT_TRUE(settledWith(3)) << "the item stayed out of Memory";
        clock.advance(10000);
        EXPECT_FALSE(blocked("https://example.com/a"));
    }
}

// A second choice of the same address within the delay makes the first
// notice's block at once; Undo on the notice that took its place must still
// take the address off the Block List.
TEST_F(MemoryViews, UndoTakesBackAnAddressTheNoticeItReplacedHadBlocked) {
    setBlockableItems("com.apple.Safari");
    struct Case {
        const char* what;
        int second;  // the row chosen the second time
        bool application;
        const char* address;
    };
    const Case cases[] = {
        {"the same item chosen again", 0, false, "https://example.com/a"},
        {"its application blocked from a second tile", 1, true, "com.apple.Safari"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrozenClock clock;
        ShownResults results;
        ASSERT_TRUE(results.settled);
        ASSERT_NE(results.grid, nullptr);
        auto& [model, settledFirst, view, grid] = results;
        const auto moveTo = [&](QPoint at) {
            movePointer(*grid, at);
            drainMainQueue();
        };
        const auto choose = [&](int row) {
            const QRect cell = grid->visualRect(view.model().index(row));
            moveTo(QPoint(cell.left() + 2, cell.top() + 2));  // off the tiles: the hover ends
            moveTo(grid->delegate().tileRect(cell).center().toPoint());
            auto* overlay = grid->overlay();
            ASSERT_NE(overlay, nullptr);
            QTest::mouseClick(overlay->blockButton(), Qt::LeftButton);
            drainMainQueue();
            QTest::mouseClick(c.application ? overlay->blockApplicationButton() : overlay->blockItemButton(), Qt::LeftButton);
            drainMainQueue();
        };
        choose(0);
        clock.advance(1000);
        choose(c.second);
        EXPECT_TRUE(blocked(c.address)) << "the first choice's block is made as the second comes";
        clock.advance(1000);
        auto* notice = view.blockNotice();
        ASSERT_TRUE(notice->isVisible());
        ASSERT_TRUE(notice->undoButton()->isVisible());
        QTest::mouseClick(notice->undoButton(), Qt::LeftButton);
        drainMainQueue();
        EXPECT_FALSE(notice->isVisible());
        EXPECT_FALSE(blocked(c.address)) << "the address stayed on the Block List";
        EXPECT_TRUE(drainMainQueue([&] { return model->resultsLoadingState.value().finishedLoading() && view.model().rowCount() == 3; }));
        clock.advance(10000);
        EXPECT_FALSE(blocked(c.address));
    }
}

TEST_F(MemoryViews, AChoiceBeforeTheLastBlockCameMakesThatBlockAtOnce) {
    FrozenClock clock;
    auto model = std::make_shared<MemoryViewModel>(Page::all, false);
    ASSERT_TRUE(settled(*model));
    const auto first = model->announceBlock(QUrl("https://example.com/one"), "one");
    clock.advance(1000);
    const auto second = model->announceBlock(QUrl("https://example.com/two"), "two");
    EXPECT_TRUE(blocked("https://example.com/one")) << "the notice that gave way made its block";
    EXPECT_FALSE(blocked("https://example.com/two"));
    model->undoBlock(first);  // no longer shown: nothing
    EXPECT_TRUE(blocked("https://example.com/one"));
    EXPECT_EQ(model->blockNotice.value()->id, second);
    // A page that goes before the delay still makes the block chosen.
    model.reset();
    EXPECT_TRUE(blocked("https://example.com/two"));
}

TEST_F(MemoryViews, AnApplicationThatIsNoAddressIsNotAnnouncedAsBlocked) {
    FrozenClock clock;
    auto model = std::make_shared<MemoryViewModel>(Page::all, false);
    ASSERT_TRUE(settled(*model));
    MemoryItem::Fields odd;
    odd.id = "odd";
    odd.title = "Odd";
    odd.kind = MemoryItem::Kind::web;
    odd.deepLink = QUrl("https://example.com/odd");
    MemoryResultScreenshotBlurView overlay(std::make_shared<MemoryItem>(std::move(odd)), true, QSizeF(280, 184), 8, model);
    overlay.blockApplication(std::nullopt);
    ASSERT_TRUE(model->blockNotice.value());
    EXPECT_EQ(model->blockNotice.value()->text, "This application could not be added to your Block List");
    EXPECT_EQ(model->blockNotice.value()->url, std::nullopt) << "no Undo for what was not blocked";
    EXPECT_FALSE(overlay.blockOperationSelected());
    const auto before = zudevoz::Blocklist::read().size();
    clock.advance(3000);
    EXPECT_EQ(zudevoz::Blocklist::read().size(), before);
}

TEST_F(MemoryViews, TheAskButtonRecordsWhereTheItemCameFrom) {
    memory.setItems({{.id = "m", .title = "Standup", .type = "transcription"}, {.id = "w", .title = "Page", .type = "web"}});
    auto model = std::make_shared<MemoryViewModel>(Page::all, false);
    ASSERT_TRUE(settled(*model));
    RecordedEvents events;
    for (const auto& item : model->results.value()) {
        MemoryResultScreenshotBlurView overlay(item, true, QSizeF(280, 184), 8, model);
        ASSERT_TRUE(showAndWait(overlay));
        QTest::mouseClick(overlay.askButton(), Qt::LeftButton);
    }
    const auto asked = events.of(Command::ask_velmora_about_this_clicked);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].second.at("source"), "meetings");
    EXPECT_EQ(asked[1].second.at("source"), "all_memory");
    // The thread it opens is named by the plain title, as is its source.
    const auto draft = MemoryResultScreenshotBlurView::draftAbout(MemoryItem(MemoryItem::Fields{.id = "p", .title = "Quarterly <b>plan</b>"}));
    EXPECT_EQ(draft->title, "Quarterly plan");
    ASSERT_EQ(draft->sources.size(), 1u);
    EXPECT_EQ(draft->sources[0].name, "Quarterly plan");
}

TEST_F(MemoryViews, FiltersOpenOneAtATimeNarrowTheSearchAndTheSwitchFlipsTheSetting) {
    auto model = loaded(Page::all, 3);
    auto w = window(900, 500);
    auto* filters = new MemoryFiltersView(model, 165, w.get());
    filters->move(20, 20);
    filters->resize(860, 60);
    auto* toggle = new MemoryViewToggle(Page::all, w.get());
    toggle->move(20, 100);
    ASSERT_TRUE(showAndWait(*w));
    drainMainQueue();
    auto* dropdowns = filters->dropdowns();
    ASSERT_NE(dropdowns->dropdown(FilterType::apps), nullptr);
    ASSERT_NE(dropdowns->dropdown(FilterType::people), nullptr);
    EXPECT_EQ(dropdowns->dropdown(FilterType::organizations), nullptr); // no values
    EXPECT_EQ(MemoryDropdowns::title(FilterType::apps, Page::all), "Applications");
    EXPECT_EQ(MemoryDropdowns::title(FilterType::apps, Page::meetings), "Platforms");
    EXPECT_EQ(MemoryDropdowns::title(FilterType::organizations, Page::all), "Organizations");

    QTest::mouseClick(dropdowns->dropdown(FilterType::apps)->label(), Qt::LeftButton);
    EXPECT_TRUE(dropdowns->isDropdownShown(FilterType::apps));
    dropdowns->setDropdownShown(FilterType::people, true);
    EXPECT_FALSE(dropdowns->isDropdownShown(FilterType::apps));
    dropdowns->setDropdownShown(FilterType::people, false);
    EXPECT_FALSE(dropdowns->isDropdownShown(FilterType::people));
    QTest::mouseClick(dropdowns->dropdown(FilterType::apps)->label(), Qt::LeftButton);
    ASSERT_NE(dropdowns->dropdown(FilterType::apps)->list(), nullptr);
    snapshot(*w, "memory-filters-open");

    // Picking Notes searches again from the first page with its key, and lists it first.
    auto* notes = dropdowns->dropdown(FilterType::apps)->list()->findChild<SearchableApplicationRowView*>("com.apple.Notes");
    ASSERT_NE(notes, nullptr);
    const auto before = searches();
    QTest::mouseClick(notes->selector(), Qt::LeftButton);
    ASSERT_TRUE(drainMainQueue([&] { return searches() == before + 1; }));
    const auto sent = backend().requests("/v1/brief/memory").back();
    EXPECT_EQ(sent.query.queryItemValue("app"), "com.apple.Notes");
    EXPECT_EQ(sent.query.queryItemValue("search_after"), "");
    EXPECT_EQ(model->filters().value().at(FilterType::apps).front().key, "com.apple.Notes");

    // Typing a character closes the open drop-down.
    model->query.send("n");
    drainMainQueue();
    EXPECT_FALSE(dropdowns->isDropdownShown(FilterType::apps));

    RecordedEvents events;
    EXPECT_STREQ(toggle->imageName(), "list");
    QTest::mouseClick(toggle->button(), Qt::LeftButton);
    EXPECT_FALSE(SettingsManager::shared().visualSearch());
    EXPECT_STREQ(toggle->imageName(), "grid");
    ASSERT_EQ(events.of(Command::memory_view_changed).size(), 1u);
    EXPECT_EQ(events.of(Command::memory_view_changed)[0].second,
              (std::map<std::string, std::string>{{"value", "list"}, {"source", "all_memory"}}));
    SettingsManager::shared().setVisualSearch(true);

    // While the options load, the drop-downs give way to a placeholder.
    model->filtersLoadingState.send(Loading::loading());
    drainMainQueue();
    EXPECT_TRUE(dropdowns->showsLoading());
    EXPECT_EQ(dropdowns->dropdown(FilterType::apps), nullptr);
}

// The filters as a user meets them beside each other on the page: a count
// that reads as a phrase, Escape closing the open list, and a ticked row
// staying under the pointer (the ticked ones come first the next time the
// list opens).
TEST_F(MemoryViews, FiltersReadAsPhrasesCloseOnEscapeAndKeepATickedRowInPlace) {
    auto model = loaded(Page::all, 3);
    auto w = window(900, 500);
    auto* filters = new MemoryFiltersView(model, 165, w.get());
    filters->move(20, 20);
    filters->resize(860, 60);
    ASSERT_TRUE(showAndWait(*w));
    drainMainQueue();
    auto* dropdowns = filters->dropdowns();
    auto* apps = dropdowns->dropdown(FilterType::apps);
    ASSERT_NE(apps, nullptr);
    ASSERT_NE(dropdowns->dropdown(FilterType::people), nullptr) << "two filters side by side";
    const auto title = [](VmFilterDropdown* d) { return d->label()->findChild<QLabel*>("title")->text(); };
    EXPECT_EQ(title(apps), "Applications");

    // Escape closes the open list, wherever the focus is.
    for (bool inField : {true, false}) {
        SCOPED_TRACE(inField ? "focus in its search field" : "focus on the page");
        QTest::mouseClick(apps->label(), Qt::LeftButton);
        drainMainQueue();
        ASSERT_NE(apps->list(), nullptr);
        if (inField) apps->list()->field()->setFocus();
        else w->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Escape);
        drainMainQueue();
        EXPECT_FALSE(dropdowns->isDropdownShown(FilterType::apps));
        EXPECT_EQ(apps->list(), nullptr);
    }

    // Ticking the second row keeps it where it was, under the pointer.
    QTest::mouseClick(apps->label(), Qt::LeftButton);
    drainMainQueue();
    const auto rowAt = [&](const char* key) { return apps->list()->findChild<SearchableApplicationRowView*>(key); };
    ASSERT_TRUE(rowAt("com.apple.Safari") && rowAt("com.apple.Notes"));
    const QPoint notesWas = rowAt("com.apple.Notes")->mapToGlobal(QPoint(0, 0));
    ASSERT_GT(notesWas.y(), rowAt("com.apple.Safari")->mapToGlobal(QPoint(0, 0)).y());
    const auto before = searches();
    QTest::mouseClick(rowAt("com.apple.Notes")->selector(), Qt::LeftButton);
    ASSERT_TRUE(drainMainQueue([&] { return searches() == before + 1 && model->resultsLoadingState.value().finishedLoading(); }));
    ASSERT_NE(apps->list(), nullptr);
    ASSERT_NE(rowAt("com.apple.Notes"), nullptr);
    EXPECT_EQ(rowAt("com.apple.Notes")->mapToGlobal(QPoint(0, 0)), notesWas) << "the ticked row jumped";
    // The count stands beside the title as it is, whatever the count.
    EXPECT_EQ(apps->badge()->text(), "1");
    EXPECT_EQ(title(apps), "Applications");
    snapshot(*w, "memory-filters-one-chosen");
    QTest::mouseClick(rowAt("com.apple.Safari")->selector(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(apps->badge()->text(), "2");
    EXPECT_EQ(title(apps), "Applications");
    QTest::mouseClick(rowAt("com.apple.Safari")->selector(), Qt::LeftButton);
    drainMainQueue();

    // Opened again, the ticked one comes first.
    QTest::mouseClick(apps->label(), Qt::LeftButton);
    QTest::mouseClick(apps->label(), Qt::LeftButton);
    drainMainQueue();
    ASSERT_NE(apps->list(), nullptr);
    EXPECT_LT(rowAt("com.apple.Notes")->mapToGlobal(QPoint(0, 0)).y(), rowAt("com.apple.Safari")->mapToGlobal(QPoint(0, 0)).y());
}

TEST_F(MemoryViews, SelectedOptionsComeFirstInTheirOwnOrder) {
    std::vector<FilterOption> options{{"a", "A"}, {"b", "B", true}, {"c", "C"}, {"d", "D", true}, {"e", "E"}};
    std::vector<QString> keys;
    for (const auto& o : MemoryDropdowns::selectedFirst(options)) keys.push_back(o.key);
    EXPECT_EQ(keys, (std::vector<QString>{"b", "d", "a", "c", "e"}));
}

// The search bar at rest grows with the window: its width in the smallest
// window, a share of the row in larger ones, never wider than reads well.
TEST_F(MemoryViews, TheSearchBarFollowsTheWindowsWidth) {
    auto navigation = std::make_shared<MemoryNavigationViewModel>();
    auto all = std::make_shared<MemoryViewModel>(Page::all, false);
    auto meetingsModel = std::make_shared<MemoryViewModel>(Page::meetings, false);
    ASSERT_TRUE(settled(*all));
    auto w = window(870, 600);
    auto* view = new MemoryView(navigation, all, meetingsModel, w.get());
    view->resize(w->size());
    ASSERT_TRUE(showAndWait(*w));
    std::vector<int> widths;
    for (int width : {870, 1170, 1520, 2400}) {
        SCOPED_TRACE(width);
        w->resize(width, 600);
        view->resize(w->size());
        drainMainQueue();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int bar = view->queryBar()->width();
        EXPECT_GE(bar, 315);
        EXPECT_LE(bar, 640);
        // Inside the row, beside the page buttons and the switch.
        EXPECT_LE(view->queryBar()->geometry().right(), view->toggle()->geometry().left());
        widths.push_back(bar);
        if (width == 1520) snapshot(*w, "memory-page-wide-window");
    }
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
    EXPECT_EQ(widths[3], 640);
    EXPECT_EQ(MemoryView::queryBarWidth(600), 315);
}

TEST_F(MemoryViews, ThePagesSwitchKeepTheirQueriesAndForgetThemWhenLeft) {
    memory.setItems(sampleItems(12));
    auto navigation = std::make_shared<MemoryNavigationViewModel>();
    auto all = std::make_shared<MemoryViewModel>(Page::all, false);
    auto meetingsModel = std::make_shared<MemoryViewModel>(Page::meetings, false);
    ASSERT_TRUE(settled(*all));
    ASSERT_TRUE(settled(*meetingsModel));
    RecordedEvents events;
    auto w = window(1200, 800);
    auto* view = new MemoryView(navigation, all, meetingsModel, w.get());
    view->resize(w->size());
    ASSERT_TRUE(showAndWait(*w));
    drainMainQueue();
    EXPECT_EQ(events.of(Command::memory_all_memory_opened).size(), 1u);
    drainMainQueue([&] { return false; }, std::chrono::milliseconds(300));
    snapshot(*w, "memory-page-all");

    // The button of the page shown records nothing; the other switches.
    QTest::mouseClick(view->navigationView()->button(Page::all), Qt::LeftButton);
    EXPECT_EQ(events.of(Command::memory_all_memory_opened).size(), 1u);
    view->queryBar()->field()->setFocus();
    QTest::keyClicks(view->queryBar()->field(), "plan");
    drainMainQueue();
    EXPECT_EQ(all->query.value(), "plan");
    // Typing expanded the bar, which hides the page buttons until it collapses.
    EXPECT_TRUE(all->queryIsActive.value());
    EXPECT_FALSE(view->navigationView()->isVisible());
    all->queryIsActive.send(false);
    drainMainQueue();
    QTest::mouseClick(view->navigationView()->button(Page::meetings), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(events.of(Command::memory_meetings_opened).size(), 1u);
    EXPECT_EQ(view->homeView()->memoryViewModel(), meetingsModel);
    EXPECT_EQ(view->queryBar()->field()->text(), "");
    EXPECT_EQ(navigation->lastSearchQuery, "plan");
    EXPECT_TRUE(view->navigationView()->button(Page::meetings)->underlined());
    EXPECT_FALSE(view->navigationView()->button(Page::all)->underlined());
    EXPECT_EQ(view->navigationView()->button(Page::all)->titleColor(), style::color("dark-body"));
    drainMainQueue([&] { return false; }, std::chrono::milliseconds(300));
    snapshot(*w, "memory-page-meetings");

    // An expanded search bar on either page hides the page buttons.
    meetingsModel->queryIsActive.send(true);
    drainMainQueue();
    EXPECT_FALSE(view->navigationView()->isVisible());
    meetingsModel->queryIsActive.send(false);
    drainMainQueue();
    EXPECT_TRUE(view->navigationView()->isVisible());

    // Leaving clears both pages; coming back shows empty queries.
    view->hide();
    EXPECT_EQ(all->query.value(), "");
    EXPECT_EQ(meetingsModel->query.value(), "");
    EXPECT_EQ(navigation->lastSearchQuery, "");
    view->show();
    drainMainQueue();
    EXPECT_EQ(events.of(Command::memory_meetings_opened).size(), 2u);
}

TEST_F(MemoryViews, ThePlaceholdersKeepTheirCountsAndTakeNoClicks) {
    auto w = window(1000, 600);
    auto* grid = new MemoryGridLoadingView(w.get());
    grid->resize(w->size());
    ASSERT_TRUE(showAndWait(*w));
    EXPECT_EQ(grid->columns(), 3);
    EXPECT_LT(grid->madeCards(), MemoryGridLoadingView::cardCount); // only the cards in view
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    EXPECT_GT(grid->madeCards(), 6);
    snapshot(*w, "memory-grid-loading");
    MemoryListLoadingView list;
    list.resize(1000, 1400);
    ASSERT_TRUE(showAndWait(list));
    EXPECT_EQ(list.findChildren<QWidget*>(QRegularExpression("^placeholderRow")).size(), 5);
    EXPECT_EQ(list.findChild<QWidget*>("placeholderRow0")->height(), 232);
    EXPECT_TRUE(list.testAttribute(Qt::WA_TransparentForMouseEvents));
    snapshot(list, "memory-list-loading");
}

TEST_F(MemoryViews, TheDotWidgetSearchesAtOnceOpensRowsAndShowsErrorsInPlainWords) {
    memory.setItems(sampleItems(20));
    // The first answer comes a moment later, so the loading rows can be seen.
    memory.delay(300);
    auto widget = std::make_unique<MemoryWidget>(std::make_shared<MemoryViewModel>(Page::all, true), CardWidgetActions{});
    widget->resize(340, 720);
    EXPECT_EQ(widget->shown(), MemoryWidget::Shown::loading);
    // The placeholder rows lie on the panel, not on a ground of their own.
    EXPECT_EQ(filledScrollAreas(*widget), std::vector<std::string>{});
    ASSERT_TRUE(showAndWait(*widget));
    // Each placeholder's circle shows whole: its row is as tall as it.
    auto* placeholders = widget->findChild<QWidget*>("memoryInvokedLoading");
    ASSERT_NE(placeholders, nullptr);
    int circles = 0;
    for (auto* shape : placeholders->findChildren<LoadingShape*>()) {
        if (shape->size() != QSize(32, 32)) continue;
        ++circles;
        EXPECT_GE(shape->y(), 0);
        EXPECT_LE(shape->geometry().bottom(), shape->parentWidget()->height() - 1);
    }
    EXPECT_GE(circles, 25);
    snapshot(*widget, "memory-widget-loading");
    memory.delay(0);
    ASSERT_TRUE(drainMainQueue([&] { return widget->shown() == MemoryWidget::Shown::list; }));
    EXPECT_EQ(widget->panel()->height(), 560);
    EXPECT_EQ(widget->memoryViewModel()->results.value().size(), 20u);
    drainMainQueue();
    snapshot(*widget, "memory-widget");

    // The rows keep the panel's insets: the first one's circle shows whole
    // below the panel's rounded top edge.
    auto* list = widget->list();
    const QPoint listInPanel = list->viewport()->mapTo(widget->panel(), QPoint());
    const QRect firstRow = list->visualRect(list->model()->index(0, 0)).translated(listInPanel);
    EXPECT_EQ(firstRow.top(), 16);
    EXPECT_EQ(firstRow.left(), 8);
    EXPECT_EQ(firstRow.right(), widget->panel()->width() - 1 - 8);

    RecordedEvents events;
    const QRect row = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(60, 10));
    ASSERT_FALSE(workspace->opened().empty());
    EXPECT_EQ(workspace->opened().back().url, "https://example.com/r2");
    ASSERT_EQ(events.of(Command::velmora_dot_memory_item_opened).size(), 1u);
    EXPECT_EQ(events.of(Command::velmora_dot_memory_item_opened)[0].second.at("is_after_recall"), "false");

    // The first typed query is searched; nothing found shows the query.
    FrozenClock clock;
    widget->memoryViewModel()->query.send("zzz");
    clock.advance(300);
    ASSERT_TRUE(drainMainQueue([&] { return widget->shown() == MemoryWidget::Shown::empty; }));
    auto* empty = dynamic_cast<MemoryResultsEmptyView*>(widget->current());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->texts(), (std::vector<QString>{"We couldn't find any results for", "zzz"}));
    snapshot(*widget, "memory-widget-empty");

    backend().on("GET", "/v1/brief/memory", FakeBackend::Reply::json(500, "{}"));
    widget->memoryViewModel()->query.send("plan");
    clock.advance(300);
    ASSERT_TRUE(drainMainQueue([&] { return widget->shown() == MemoryWidget::Shown::error; }));
    auto* error = widget->current()->findChild<QLabel*>();
    auto* label = error ? error : qobject_cast<QLabel*>(widget->current());
    ASSERT_NE(label, nullptr);
    // Plain words on the card, the cause in the log under its key.
    EXPECT_EQ(label->text(), "Something Went Wrong\nPlease Try Again");
    EXPECT_FALSE(label->text().contains("CloudError"));
    EXPECT_EQ(label->mapTo(widget->panel(), QPoint()), QPoint(8, 16)) << "the words keep the panel's insets";
    EXPECT_TRUE(wasLogged("failLoadMemory_All", "failed to load memory type All: CloudError: HTTP 500. CloudError: HTTP 500"));
    snapshot(*widget, "memory-widget-error");
}

TEST_F(MemoryViews, GalleryOfTheResultsStates) {
    auto model = loaded(Page::meetings, 10);
    auto w = window(960, 640);
    auto* view = new MemoryResultsView(model, w.get());
    view->resize(w->size());
    ASSERT_TRUE(showAndWait(*w));
    drainMainQueue([&] { return false; }, std::chrono::milliseconds(500));
    snapshot(*w, "memory-meetings-grid");
    model->resultsLoadingState.send(Loading::error(cloud::CloudError::httpError(500)));
    drainMainQueue();
    snapshot(*w, "memory-error");
    model->results.send({});
    model->resultsLoadingState.send(Loading::success());
    drainMainQueue();
    snapshot(*w, "memory-empty");
}

TEST_F(MemoryViews, AHoveredTileShowsItsPictureBlurred) {
    struct Case {
        const char* what;
        Item item;
        bool framed; // the screenshot sits 8 in from the tile's edges
    };
    const Case cases[] = {
        {"screenshot", {.id = "s", .title = "Shot", .type = "web", .screenshotBlobId = "shot-0"}, true},
        {"web history placeholder", {.id = "h", .title = "Visited", .type = "web_history"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memory.setItems({c.item});
        auto model = std::make_shared<MemoryViewModel>(Page::all, false);
        ASSERT_TRUE(settled(*model));
        auto w = window(700, 420);
        auto* view = new MemoryResultsView(model, w.get());
        view->resize(w->size());
        ASSERT_TRUE(showAndWait(*w));
        auto* grid = view->collection();
        ASSERT_NE(grid, nullptr);
        const QRectF tile = grid->delegate().tileRect(grid->visualRect(view->model().index(0)));
        const QRect picture = (c.framed ? QRectF(tile.left() + 8, tile.top() + 8, tile.width() - 16, tile.height() - 8)
                                        : QRectF(tile.left(), tile.top(), tile.width(), tile.height() - 8)).toAlignedRect();
        if (c.item.screenshotBlobId) {
            ASSERT_TRUE(drainMainQueue([&] { return view->model().hasScreenshot(*c.item.screenshotBlobId); }));
        }
        drainMainQueue();
        const QImage sharp = cells(*grid, picture);

        QTest::mouseMove(grid->viewport(), tile.center().toPoint());
        grid->hoverRow(0); // offscreen moves are not always delivered as moves
        ASSERT_NE(grid->overlay(), nullptr);
        // The first drawing asks a worker for the blurred copy; the view is drawn again once it is there.
        EXPECT_EQ(cells(*grid, picture), sharp);
        ASSERT_TRUE(grid->delegate().blurring());
        ASSERT_TRUE(drainMainQueue([&] { return !grid->delegate().blurring(); }));
        const QImage hovered = cells(*grid, picture);
        if (!c.framed) snapshot(*w, std::string("memory-tile-hovered-") + c.item.type);
        else snapshot(*w, "memory-tile-hovered-screenshot");

        // Away from the edges (where the blur meets the ground) the picture is
        // the sharp one blurred by 5 points at the screen's ratio.
        const qreal ratio = grid->devicePixelRatioF();
        const int margin = painting::blurMargin(MemoryResultDelegate::hoverBlurRadius, ratio);
        const QImage expected = painting::blurred(sharp, MemoryResultDelegate::hoverBlurRadius).convertToFormat(QImage::Format_ARGB32);
        const QRect inner = QRect(QPoint(), sharp.size()).adjusted(2 * margin, 2 * margin, -2 * margin, -2 * margin);
        const auto [blurMean, blurMost] = difference(hovered.convertToFormat(QImage::Format_ARGB32), expected, inner, margin);
        const auto [sharpMean, sharpMost] = difference(hovered.convertToFormat(QImage::Format_ARGB32), sharp.convertToFormat(QImage::Format_ARGB32), inner);
        EXPECT_LT(blurMean, 1.5);
        EXPECT_LE(blurMost, 12);
        EXPECT_GT(sharpMost, 40); // the picture changed where it had edges
        EXPECT_GT(sharpMean, 4 * blurMean);

        // Hovering again reuses the blurred copy.
        const auto bytes = grid->delegate().blurredBytes();
        EXPECT_GT(bytes, 0u);
        grid->hoverRow(std::nullopt);
        grid->hoverRow(0);
        (void)cells(*grid, picture);
        EXPECT_EQ(grid->delegate().blurredBytes(), bytes);
    }
}

TEST_F(MemoryViews, ALoadingScreenshotShimmersWhileInViewAndStopsOnceItArrives) {
    // The screenshot is answered only when the test lets it go (the server
    // answers nothing else meanwhile, so the other result needs no request).
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    struct Release {
        std::promise<void>& gate;
        bool done = false;
        void operator()() {
            if (!std::exchange(done, true)) gate.set_value();
        }
        ~Release() { (*this)(); }
    } release{gate};
    auto asked = std::make_shared<std::atomic<bool>>(false);
    backend().on("GET", "/v1/blob/held", [open, asked](const FakeBackend::Request&) {
        *asked = true;
        open.wait();
        return FakeBackend::Reply::text(200, MemoryBackend::picture({640, 400}, QColor("#6D8BD6")), "image/png");
    });
    memory.setItems({{.id = "a", .title = "Held", .type = "web", .screenshotBlobId = "held"},
                     {.id = "b", .title = "Visited", .type = "web_history"}});
    FrozenClock clock;
    Activity::setAnimationsEnabled(true);
    struct Still {
        ~Still() { Activity::setAnimationsEnabled(false); }
    } still;
    auto model = std::make_shared<MemoryViewModel>(Page::all, false);
    ASSERT_TRUE(settled(*model));
    auto w = window(940, 420);
    auto* view = new MemoryResultsView(model, w.get());
    view->resize(w->size());
    ASSERT_TRUE(showAndWait(*w));
    auto* grid = view->collection();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(drainMainQueue([&] { return asked->load(); }));
    grid->viewport()->repaint();
    EXPECT_TRUE(grid->shimmering());
    EXPECT_EQ(grid->delegate().loadingRows(), std::set<int>{0});

    // Each frame of the clock moves the loading cell's shimmer on; the loaded one stays as it was.
    const QRect loading = grid->delegate().tileRect(grid->visualRect(view->model().index(0))).toAlignedRect();
    const QRect loaded = grid->delegate().tileRect(grid->visualRect(view->model().index(1))).toAlignedRect();
    const QImage firstLoading = cells(*grid, loading);
    const QImage firstLoaded = cells(*grid, loaded);
    snapshot(*w, "memory-tile-loading");
    const int step = static_cast<int>(std::ceil(ShimmerFrames::interval() * 1000));
    // The band crosses the middle of the cell about half-way through the loop.
    clock.advance(step * 20);
    EXPECT_EQ(grid->delegate().shimmerFrame, 20);
    EXPECT_NE(cells(*grid, loading), firstLoading);
    EXPECT_EQ(cells(*grid, loaded), firstLoaded);
    snapshot(*w, "memory-tile-loading-later");

    // Once the picture is there nothing loads: the next frame stops the timer.
    release();
    ASSERT_TRUE(drainMainQueue([&] { return view->model().hasScreenshot("held"); }));
    grid->viewport()->repaint();
    clock.advance(step);
    EXPECT_FALSE(grid->shimmering());
    EXPECT_TRUE(grid->delegate().loadingRows().empty());
    const int frame = grid->delegate().shimmerFrame;
    clock.advance(step * 4);
    EXPECT_EQ(grid->delegate().shimmerFrame, frame);
}

TEST_F(MemoryViews, WithAnimationsOffTheShimmerStandsStill) {
    backend().on("GET", "/v1/blob/held", FakeBackend::Reply::text(200, "", "image/png").after(60'000));
    memory.setItems({{.id = "a", .title = "Held", .type = "web", .screenshotBlobId = "held"}});
    FrozenClock clock;
    auto model = std::make_shared<MemoryViewModel>(Page::all, false);
    ASSERT_TRUE(settled(*model));
    MemoryResultsView view(model);
    view.resize(700, 420);
    ASSERT_TRUE(showAndWait(view));
    auto* grid = view.collection();
    ASSERT_NE(grid, nullptr);
    grid->viewport()->repaint();
    EXPECT_EQ(grid->delegate().loadingRows(), std::set<int>{0});
    EXPECT_FALSE(grid->shimmering());
}

}  // namespace memory_views_test

namespace memory_views_test {

namespace {

MeetingSpeaker tileSpeaker(const std::string& name, MeetingSpeaker::SpeakerType type) {
    using T = MeetingSpeaker::SpeakerType;
    return MeetingSpeaker("id-" + name, "Speaker_" + name, type == T::confirmed ? std::optional(name) : std::nullopt,
                          type == T::unconfirmed ? std::optional(name) : std::nullopt, std::nullopt);
}

// "Ada" an avatar, "Ada*" with the unconfirmed badge, "?" the unknown speaker, "+N" the count.
std::string shownAs(const MeetingTileSpeakers::Cell& cell) {
    using K = MeetingTileSpeakers::Cell::Kind;
    switch (cell.kind) {
    case K::avatar: return cell.name.toStdString() + (cell.suggested ? "*" : "");
    case K::more: return cell.moreText.toStdString();
    case K::unknown: return "?";
    }
    return {};
}

} // namespace

TEST(MeetingTileSpeakersTest, TheGridFollowsHowManySpeakersThereAreAndWhatIsKnownOfThem) {
    using T = MeetingSpeaker::SpeakerType;
    const auto many = [](int n) {
        std::vector<MeetingSpeaker> out;
        for (int i = 1; i <= n; ++i) out.push_back(tileSpeaker("S" + std::to_string(i), T::confirmed));
        return out;
    };
    struct Case {
        const char* what;
        std::vector<MeetingSpeaker> speakers;
        int columns;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"no speakers: nothing over the picture", {}, 0, {}},
        {"one speaker: a single column", many(1), 1, {"S1"}},
        {"two speakers: two columns", many(2), 2, {"S1", "S2"}},
        {"four speakers: every one a tile", many(4), 2, {"S1", "S2", "S3", "S4"}},
        {"six: three tiles and the rest counted", many(6), 2, {"S1", "S2", "S3", "+3"}},
        {"eleven", many(11), 2, {"S1", "S2", "S3", "+8"}},
        {"nameless and unconfirmed speakers",
         {tileSpeaker("Ada", T::confirmed), tileSpeaker("Bob", T::unconfirmed), tileSpeaker("C", T::unknown)}, 2, {"Ada", "Bob*", "?"}},
    };
    const QPointF centre(140, 92);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cells = MeetingTileSpeakers::cells(c.speakers, centre);
        std::vector<std::string> shown;
        std::set<double> lefts;
        QRectF bounds;
        for (const auto& cell : cells) {
            shown.push_back(shownAs(cell));
            lefts.insert(cell.frame.left());
            bounds = bounds.isNull() ? cell.frame : bounds.united(cell.frame);
            EXPECT_EQ(cell.frame.size(), QSizeF(48, 48));
            // Named tiles and the count are drawn at 80 %, the unknown speaker in full.
            EXPECT_DOUBLE_EQ(cell.opacity, cell.kind == MeetingTileSpeakers::Cell::Kind::unknown ? 1.0 : 0.8);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(int(lefts.size()), c.columns);
        if (!cells.empty()) EXPECT_EQ(bounds.center(), centre);
    }
}

TEST_F(MemoryViews, AMeetingTilesNamedSpeakersShowTheirNamesAsTooltips) {
    auto model = loaded(Page::meetings, 5);
    auto w = window(960, 640);
    auto* view = new MemoryResultsView(model, w.get());
    view->resize(w->size());
    ASSERT_TRUE(showAndWait(*w));
    auto* grid = view->collection();
    ASSERT_NE(grid, nullptr);
    // Result r4 is the meeting with Ada (named by the user), Bob (by the system) and C (no name).
    int row = -1;
    for (int i = 0; i < view->model().rowCount(); ++i) {
        if (view->model().item(i)->id == "r4") row = i;
    }
    ASSERT_GE(row, 0);
    const QModelIndex index = view->model().index(row);
    ASSERT_TRUE(drainMainQueue([&] { return grid->delegate().speakerCells(grid->visualRect(index), row).size() == 3; }))
        << grid->delegate().speakerCells(grid->visualRect(index), row).size();
    const auto cells = grid->delegate().speakerCells(grid->visualRect(index), row);

    QTest::mouseMove(grid->viewport(), cells[0].frame.center().toPoint());
    if (grid->speakerAnchors().empty()) grid->hoverSpeakers(row); // offscreen moves are not always delivered as moves
    const auto anchors = grid->speakerAnchors();
    ASSERT_EQ(anchors.size(), 2u); // the nameless speaker has no name to show
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(anchors[i]->geometry(), cells[i].frame.toAlignedRect());
        TooltipModifier* tooltip = nullptr;
        for (auto* child : anchors[i]->children()) {
            if (auto* t = dynamic_cast<TooltipModifier*>(child)) tooltip = t;
        }
        ASSERT_NE(tooltip, nullptr);
        QTest::mouseMove(anchors[i]);
        ASSERT_TRUE(drainMainQueue([&] { return tooltip->popoverData() && tooltip->popoverData()->content; }));
        auto* name = tooltip->popoverData()->content->findChild<QLabel*>("tooltipName");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), cells[i].name);
        if (i == 0 && tooltip->panel()) snapshot(*tooltip->panel(), "memory-meeting-tile-speaker-tooltip");
    }
    EXPECT_EQ(cells[0].name, "Ada");
    EXPECT_EQ(cells[1].name, "Bob");
    snapshot(*w, "memory-meeting-tile-hovered");

    // A click on a speaker opens the meeting, as anywhere else on its card.
    const auto opened = workspace->opened().size();
    QTest::mouseClick(anchors[0], Qt::LeftButton);
    EXPECT_EQ(workspace->opened().size(), opened + 1);
    // Leaving the tile takes the anchors away.
    grid->hoverSpeakers(std::nullopt);
    EXPECT_TRUE(grid->speakerAnchors().empty());
}

}  // namespace memory_views_test
