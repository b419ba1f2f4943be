// The popover list of a thread's sources, offscreen through real events
// against the fake backend: heights, who may open and delete, a refused
// deletion, and what a click on a source opens.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>

#include "AskPageTestSupport.h"
#include "AskTestSupport.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/ask/SourceLinks.h"
#include "Velmora/ask/SourcesPopoverList.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Route = ThreadBackend::Route;

namespace {

QJsonObject source(const QString& id, const QString& type, const QString& name, const QString& link) {
    return QJsonObject{{"id", id}, {"name", name}, {"application", "com.apple.finder"}, {"type", type}, {"deepLink", link}};
}

class SourcesPopover : public ::testing::Test, public AskPageFixture {
protected:
    void SetUp() override { workspace = platform::sim::SimulatedWorkspace::install(); }

    AskVelmoraThreadPtr thread(QJsonArray references, bool isMe = true) {
        ThreadBackend::Thread t{.id = "t1", .title = "Trip", .isMe = isMe};
        t.references = references;
        threads.add(t);
        std::string refs = QJsonDocument(references).toJson(QJsonDocument::Compact).toStdString();
        return *AskVelmoraThread::decode(
            ThreadJSON{.owner = isMe ? R"({"name": "Ada", "is_me": true})" : R"({"name": "Bo", "is_me": false})", .references = refs}.json());
    }
    static QJsonArray many(int n) {
        QJsonArray out;
        for (int i = 0; i < n; ++i) out.append(source("s" + QString::number(i), "file", "Source " + QString::number(i), "https://example.com/" + QString::number(i)));
        return out;
    }
    // The chat bar's form: editable with the add row for the owner.
    std::unique_ptr<SourcesPopoverList> chatBarList(const AskVelmoraThreadPtr& t) {
        auto list = std::make_unique<SourcesPopoverList>(Binding<int>{[this] { return count; }, [this](int v) { count = v; }},
                                                         Binding<bool>{[this] { return shown; }, [this](bool v) { shown = v; }}, chat, t,
                                                         t->owner.isMe, [this] { ++addTaps; });
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        return list;
    }
    static void click(QWidget* w, QPoint at = {}) { QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at); }
    static void hover(SourcesPopoverList& list, int row) {
        QWidget* viewport = list.list()->viewport();
        const QPoint at = list.rowRect(row).center();
        QTest::mouseMove(viewport, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    static void clickRow(SourcesPopoverList& list, int row) { click(list.list()->viewport(), list.rowRect(row).center()); }
    static void clickTrash(SourcesPopoverList& list, int row) { click(list.list()->viewport(), list.trashRect(row).center()); }

    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
    FrozenClock clock;
    int count = -1;
    bool shown = true;
    int addTaps = 0;
};

TEST(SourcesPopoverHeights, ListsGrowByRowUpToTheLimit) {
    struct Case {
        int n;
        int withAdd, without;
    };
    const Case cases[] = {{0, 62, 26}, {1, 108, 72}, {7, 384, 348}, {8, 407, 394}, {9, 407, 407}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(SourcesPopoverList::heightFor(c.n, true), c.withAdd);
        EXPECT_EQ(SourcesPopoverList::heightFor(c.n, false), c.without);
    }
}

TEST_F(SourcesPopover, TheListIsSizedByItsSourcesAndTitlesArePlainText) {
    for (int n : {0, 1, 8}) {
        SCOPED_TRACE(n);
        auto list = chatBarList(thread(many(n)));
        EXPECT_EQ(list->rowCount(), n);
        EXPECT_EQ(list->height(), SourcesPopoverList::heightFor(n, true));
        EXPECT_EQ(list->width(), n == 0 ? 350 : 450);
        if (n == 0) snapshot(*list, "sources-popover-empty");
        if (n == 8) snapshot(*list, "sources-popover-owner-scrolling");
    }
    auto list = chatBarList(thread(QJsonArray{source("b", "file", "<b>Q3</b> <u>plan</u>", "https://example.com/b")}));
    EXPECT_EQ(list->rowTitle(0), "Q3 plan");
    // Rows are 40 high with 6 between them; the last one has no gap under it.
    auto eight = chatBarList(thread(many(8)));
    EXPECT_EQ(eight->rowRect(0).height(), 46);
    EXPECT_EQ(eight->rowRect(1).top() - eight->rowRect(0).top(), 46);
    EXPECT_EQ(eight->rowRect(7).height(), 40);
}

TEST_F(SourcesPopover, ThousandsOfSourcesScrollInTheBoundedPopover) {
    auto list = chatBarList(thread(many(2000)));
    ASSERT_EQ(list->rowCount(), 2000);
    EXPECT_EQ(list->height(), SourcesPopoverList::maxPopoverHeight);
    // A list view paints rows; it holds no widget per source.
    EXPECT_LT(list->findChildren<QWidget*>().size(), 40);
    auto* bar = list->list()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    drainMainQueue();
    // The last row is reachable and behaves like the first.
    const QRect last = list->rowRect(1999);
    ASSERT_TRUE(list->list()->viewport()->rect().contains(last));
    hover(*list, 1999);
    EXPECT_EQ(list->trashShownRow(), 1999);
    snapshot(*list, "sources-popover-many-rows");
    clickTrash(*list, 1999);
    EXPECT_EQ(list->rowCount(), 1999);
    EXPECT_EQ(list->rowTitle(1998), "Source 1998");
}

TEST_F(SourcesPopover, TheOwnerDeletesARowAndTheChatBarsListStaysOpenWithItsAddRow) {
    RecordedEvents events;
    auto t = thread(QJsonArray{source("a", "file", "A", "https://example.com/a")});
    auto list = chatBarList(t);
    clock.advance(100);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->trashShownRow(), std::nullopt);
    hover(*list, 0);
    ASSERT_EQ(list->trashShownRow(), 0);
    EXPECT_EQ(list->list()->viewport()->cursor().shape(), Qt::PointingHandCursor);
    snapshot(*list, "sources-popover-owner-hovered");
    clickTrash(*list, 0);
    EXPECT_EQ(list->rowCount(), 0);
    ASSERT_TRUE(threads.waitFor(Route::deleteContext, 1));
    ASSERT_TRUE(drainMainQueue([&] { return t->references.value().empty(); }));
    clock.advance(100);
    drainMainQueue([&] { return count == 0; });
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(list->height(), 62);
    const auto deleted = events.of(telemetry::Command::threads_source_deleted);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].second.at("source"), "after_confirmation");

    click(list->addSourcesButton());
    EXPECT_EQ(addTaps, 1);
    EXPECT_EQ(events.of(telemetry::Command::threads_add_sources_clicked).size(), 1u);
}

TEST_F(SourcesPopover, ARefusedDeletionPutsTheRowBackAndSaysSo) {
    auto t = thread(QJsonArray{source("a", "file", "A", "https://example.com/a"), source("b", "file", "B", "https://example.com/b")});
    auto list = chatBarList(t);
    threads.refuseNext(Route::deleteContext, 500);
    hover(*list, 0);
    clickTrash(*list, 0);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->rowTitle(0), "B");
    ASSERT_TRUE(drainMainQueue([&] { return list->errorLabel()->isVisible(); }));
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->rowTitle(0), "A");
    EXPECT_FALSE(list->errorLabel()->text().isEmpty());
    EXPECT_EQ(t->references.value().size(), 2u);
    snapshot(*list, "sources-popover-delete-refused");
}

TEST_F(SourcesPopover, TheSheetsListClosesWhenItsLastSourceGoes) {
    auto t = thread(QJsonArray{source("a", "file", "A", "https://example.com/a")});
    auto model = SourcesSelectionModalViewModel::make(chat, t);
    clock.advance(100);
    SourcesPopoverList list(model, {[this] { return shown; }, [this](bool v) { shown = v; }}, true, false, {});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.addSourcesButton(), nullptr);
    EXPECT_EQ(list.height(), 72);
    hover(list, 0);
    clickTrash(list, 0);
    clock.advance(100);
    EXPECT_FALSE(shown);
}

TEST_F(SourcesPopover, OnlyTheOwnerOpensSourcesAndOnlySafeLinksOpen) {
    QTemporaryDir dir;
    const QString doc = dir.filePath("notes.txt");
    QFile(doc).open(QIODevice::WriteOnly);
    const QString tool = dir.filePath("tool.sh");
    {
        QFile f(tool);
        f.open(QIODevice::WriteOnly);
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    struct Case {
        const char* name;
        QString link;
        bool opens;
    };
    const Case cases[] = {
        {"https", "https://example.com/a", true},
        {"http", "http://example.com/a", true},
        {"existing document", QUrl::fromLocalFile(doc).toString(), true},
        {"executable file", QUrl::fromLocalFile(tool).toString(), false},
        {"missing file", QUrl::fromLocalFile(dir.filePath("gone.txt")).toString(), false},
        {"folder", QUrl::fromLocalFile(dir.path()).toString(), false},
        {"other scheme", "ssh://example.com", false},
        {"no place of its own", "./", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool isMe : {true, false}) {
            auto list = chatBarList(thread(QJsonArray{source("a", "file", "A", c.link)}, isMe));
            const auto before = workspace->opened().size();
            clickRow(*list, 0);
            const auto opened = workspace->opened();
            if (isMe && c.opens) {
                ASSERT_EQ(opened.size(), before + 1);
                EXPECT_EQ(QUrl(QString::fromStdString(opened.back().url)), QUrl(c.link));
            } else {
                EXPECT_EQ(opened.size(), before);
            }
            // Nobody else gets the trash or the add row.
            hover(*list, 0);
            EXPECT_EQ(list->trashShownRow() == 0, isMe);
            if (!isMe) {
                // Where the owner's trash button would be, somebody else's click deletes nothing.
                clickTrash(*list, 0);
                EXPECT_EQ(list->rowCount(), 1);
            }
            EXPECT_EQ(list->addSourcesButton() != nullptr, isMe);
            if (!isMe && std::string(c.name) == "https") snapshot(*list, "sources-popover-other");
        }
    }
    EXPECT_EQ(sourceLinkOutcome(QUrl("./")), SourceLinkOutcome::nothing);
    EXPECT_EQ(sourceLinkOutcome(QUrl("ssh://x")), SourceLinkOutcome::refused);
}

} // namespace
