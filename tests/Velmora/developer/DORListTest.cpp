// The DOR list over the real DOR manager: a list read once a second, newest
// id first, the frontmost record marked from an id read on the manager's
// queue (the main thread never waits on it), and a selection that keeps its
// record.
#include <QScrollArea>
#include <algorithm>
#include <atomic>
#include <thread>

#include "DeveloperPanelsFixture.h"
#include "Platform/Bundle.h"
#include "Velmora/developer/DORListWindow.h"
#include "Zudevoz/capture/DORManager.h"
#include "support/CaptureEnvironment.h"
#include "support/DORManagerHold.h"

namespace velmora::app::test {
namespace {

using zudevoz::DOR;
using zudevoz::DORManager;
using Row = DORListView::Row;

std::shared_ptr<DOR> record(std::string id, std::uint32_t window, std::string title, JSON data = JSON::makeDictionary({}),
                            std::optional<DOR::ContentType> contentType = std::nullopt,
                            std::optional<DOR::ItemType> itemType = std::nullopt, std::string app = "com.apple.mail") {
    DOR::Fields f;
    f.id = std::move(id);
    f.windowId = window;
    f.title = std::move(title);
    f.application = std::move(app);
    f.type = DOR::DORType::abstract;
    f.deepLink = QUrl("https://example.com/item/" + QString::number(window));
    f.createdOn = QDateTime::currentDateTimeUtc();
    f.lastUpdated = f.createdOn;
    f.data = std::move(data);
    f.contentType = contentType;
    f.itemType = itemType;
    return std::make_shared<DOR>(std::move(f));
}

class DORList : public DeveloperPanels {
protected:
    void SetUp() override {
        DeveloperPanels::SetUp();
        env = std::make_unique<zudevoz::test::CaptureEnvironment>();
        linkSourceResources(platform::Bundle::resourcesDirectory().value());
        DORManager::resetForTesting();
    }
    void TearDown() override {
        window.reset();
        DORManager::resetForTesting();
        env.reset();
        DeveloperPanels::TearDown();
    }
    void add(const std::shared_ptr<DOR>& dor) {
        DORManager::process(dor);
        DORManager::waitUntilIdle();
    }
    void open() {
        window = std::make_unique<DORListWindow>();
        show(*window);
    }
    DORListView::ViewModel& model() { return window->viewModel(); }
    const std::vector<Row>& rows() { return model().dors.rows(); }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& r : rows()) out.push_back(r.dor->id);
        return out;
    }
    // The next tick, a second later: it lists exactly these ids.
    bool lists(const std::vector<std::string>& expected) {
        const bool listed = advance(1.0, [&] { return ids() == expected; });
        showRows(model().dors);
        return listed;
    }
    QAbstractItemView& list() { return *window->findChild<QAbstractItemView*>("dorList"); }
    QWidget& detail() { return *window->findChild<QScrollArea*>("dorDetail")->widget(); }
    // Whether the row is drawn on the selection's grey.
    bool highlighted(int row) {
        const QRect rect = list().visualRect(list().model()->index(row, 0));
        const QImage image = list().viewport()->grab(rect).toImage();
        return image.pixelColor(image.width() / 2, 2) == developer::selectionColor();
    }

    std::unique_ptr<zudevoz::test::CaptureEnvironment> env;
    std::unique_ptr<DORListWindow> window;
};

TEST_F(DORList, RecordsAreListedNewestIdFirstAfterTheFirstSecondWithTheFrontmostMarked) {
    add(record("a", 1, "Alpha"));
    add(record("c", 2, "Gamma"));
    auto b = record("b", 3, "Beta");
    add(b);
    DORManager::focus(b);
    open();
    ASSERT_TRUE(advance(0.9));
    DORManager::waitUntilIdle();
    drainMainQueue();
    EXPECT_TRUE(rows().empty()) << "nothing is read before the first tick";
    ASSERT_TRUE(advance(0.1, [&] { return ids() == std::vector<std::string>{"c", "b", "a"}; }));
    struct Expected {
        const char* id;
        bool frontmost;
    };
    const std::vector<Expected> expected = {{"c", false}, {"b", true}, {"a", false}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows()[i].dor->id, expected[i].id);
        EXPECT_EQ(rows()[i].frontmost, expected[i].frontmost);
    }
    DORManager::focus(nullptr);
    ASSERT_TRUE(advance(1.0, [&] { return std::none_of(rows().begin(), rows().end(), [](const Row& r) { return r.frontmost; }); }));
}

TEST_F(DORList, TheMainThreadNeverWaitsOnTheManagersQueueToDrawRows) {
    for (int i = 0; i < 30; ++i) add(record("id" + std::to_string(100 + i), std::uint32_t(10 + i), "Record"));
    DORManager::focus(DORManager::dorFor("id105"));
    open();
    ASSERT_TRUE(advance(1.0, [&] { return rows().size() == 30; }));
    showRows(model().dors);
    // The manager's queue is held busy while every row is drawn.
    DORManagerHold hold;
    std::atomic<bool> drawn = false, letGo = false;
    std::thread watchdog([&] {
        // Lets the queue go in the end, so a waiting draw shows as a failure, not a hang.
        for (int i = 0; i < 500 && !drawn; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        letGo = true;
        hold.release();
    });
    const QImage image = list().viewport()->grab().toImage();
    const bool waited = letGo;
    drawn = true;
    watchdog.join();
    EXPECT_FALSE(waited) << "drawing waited for the manager's queue";
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(std::count_if(rows().begin(), rows().end(), [](const Row& r) { return r.frontmost; }), 1);
}

TEST_F(DORList, TheSelectionKeepsItsRecordWhenItLeavesTheManager) {
    add(record("a", 1, "Alpha"));
    add(record("b", 2, "Beta"));
    open();
    ASSERT_TRUE(lists({"b", "a"}));
    clickRow(list(), 1);
    ASSERT_TRUE(model().selectedDOR.value());
    EXPECT_EQ(model().selectedDOR.value()->id, "a");
    EXPECT_TRUE(highlighted(1));
    EXPECT_FALSE(highlighted(0));

    DORManager::removeForWindow(1);
    ASSERT_TRUE(lists({"b"}));
    EXPECT_EQ(model().selectedDOR.value()->id, "a") << "the detail keeps it";
    EXPECT_EQ(labelText(detail(), "detailTitle"), "Alpha");
    EXPECT_FALSE(highlighted(0));

    add(record("a", 1, "Alpha again"));
    ASSERT_TRUE(lists({"b", "a"}));
    EXPECT_TRUE(highlighted(1)) << "highlighting matches by id";
    EXPECT_EQ(labelText(detail(), "detailTitle"), "Alpha") << "the object it was given, not the new one";
}

TEST_F(DORList, TheDetailShowsTheRecordsFields) {
    const JSON messages = JSON::makeArray({
        JSON::makeDictionary({{"from", JSON::makeDictionary({{"name", "Ann"}, {"id", "u1"}})}, {"body", "Can we move it?"}}),
        JSON::makeDictionary({{"from", JSON::makeDictionary({{"name", 7}, {"id", 42}})}, {"body", "Sure"}}),
        JSON::makeDictionary({{"body", "no sender"}}),
    });
    add(record("t", 1, "Thread", JSON::makeDictionary({{"extracted", "Hello there"}, {"messages", messages}}), DOR::ContentType::thread,
               DOR::ItemType::email));
    add(record("p", 2, "Plain", JSON::makeDictionary({{"extracted", 5}, {"messages", messages}}), DOR::ContentType::article));
    add(record("n", 3, "Nothing", JSON::makeDictionary({}), std::nullopt, std::nullopt, "com.not.installed"));
    open();
    ASSERT_TRUE(lists({"t", "p", "n"}));

    clickRow(list(), 0);
    EXPECT_EQ(labels(detail()), (std::vector<std::string>{"Thread", "Type: abstract", "Deep Link: https://example.com/item/1",
                                                          "Content Type: thread", "Item Type: email", "Sensor: GenericSensor",
                                                          "Extracted:", "Hello there", "Messages:", "Ann:Can we move it?",
                                                          "42:Sure", ":no sender"}));
    EXPECT_TRUE(detail().findChild<QLabel*>("detailIcon")) << "an installed application shows its icon";

    clickRow(list(), 1);
    const auto article = labels(detail());
    EXPECT_EQ(std::find(article.begin(), article.end(), "Messages:"), article.end()) << "an article has no messages";
    EXPECT_EQ(std::find(article.begin(), article.end(), "Extracted:"), article.end()) << "extracted is not a text";

    clickRow(list(), 2);
    EXPECT_EQ(labels(detail()), (std::vector<std::string>{"com.not.installed", "Nothing", "Type: abstract",
                                                          "Deep Link: https://example.com/item/3", "Content Type: Normal",
                                                          "Item Type: ", "Sensor: GenericSensor"}));
}

TEST_F(DORList, TheListKeepsRefreshingWhileTheWindowIsClosed) {
    add(record("a", 1, "Alpha"));
    open();
    ASSERT_TRUE(lists({"a"}));
    window->close();
    add(record("z", 2, "Zulu"));
    ASSERT_TRUE(lists({"z", "a"}));
    window->present();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "DOR List");
    EXPECT_EQ(window->size(), QSize(860, 640));
    EXPECT_EQ(window->windowType(), Qt::Window) << "a plain window, not a panel";
}

// Ids of any length make one column: the titles beside them start level.
TEST_F(DORList, TitlesStartLevelWhateverTheLengthOfTheirIds) {
    add(record("7", 1, "Weekly review"));
    add(record("q8Zt2LmN4pR7xYz3Wq", 2, "Weekly review"));
    open();
    ASSERT_TRUE(advance(1.0, [&] { return rows().size() == 2; }));
    showRows(model().dors);
    const auto title = [&](int row) {
        const QRect rect = list().visualRect(list().model()->index(row, 0));
        const QImage image = list().viewport()->grab(rect).toImage();
        const qreal ratio = image.devicePixelRatio();
        // Past the widest id, short of the icon at the end.
        std::vector<bool> ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = int(160 * ratio); x < int(400 * ratio); ++x) ink.push_back(qGray(image.pixel(x, y)) < 128);
        return ink;
    };
    const auto first = title(0);
    ASSERT_NE(std::count(first.begin(), first.end(), true), 0);
    EXPECT_EQ(title(1), first);
    snapshot(*window, "dor-list-level-titles");
}

TEST_F(DORList, Gallery) {
    add(record("q8Zt2LmN4pR7", 1, "Re: Q3 planning — budget review", JSON::makeDictionary({{"extracted", "Can we move the review to Friday?"}, {"messages", JSON::makeArray({JSON::makeDictionary({{"from", JSON::makeDictionary({{"name", "Ann"}})}, {"body", "Can we move it?"}})})}}),
               DOR::ContentType::thread, DOR::ItemType::email));
    auto web = record("K2bX9vQ1wE5s", 2, "Release notes — Velmora for desktop", JSON::makeDictionary({}), DOR::ContentType::article,
                      std::nullopt, "com.apple.Safari");
    add(web);
    add(record("A7cD3fG5hJ9k", 3, "A record of an application that is not installed", JSON::makeDictionary({}), std::nullopt,
               std::nullopt, "com.example.notinstalled"));
    DORManager::focus(web);
    open();
    ASSERT_TRUE(advance(1.0, [&] { return rows().size() == 3; }));
    showRows(model().dors);
    clickRow(list(), 1);
    snapshot(*window, "dor-list");
}

} // namespace
} // namespace velmora::app::test
