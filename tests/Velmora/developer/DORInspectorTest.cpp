// The DOR inspector over the capture engine's real frontmost-record subject:
// long values as rows of at most 1,000 characters, the whole value copied,
// the optional lines, and records that change while the panel is hidden.
#include <QListView>
#include <QTimeZone>
#include <thread>

#include "DeveloperPanelsFixture.h"
#include "Velmora/developer/DORInspectorPanel.h"
#include "Zudevoz/capture/DORManager.h"

namespace velmora::app::test {
namespace {

using zudevoz::DOR;
using zudevoz::DORManager;
using InspectedDOR = DORInspectorView::ViewModel::InspectedDOR;

std::shared_ptr<DOR> record(std::string id, std::string title, JSON data, std::optional<DOR::ContentType> contentType = std::nullopt,
                            std::optional<DOR::ItemType> itemType = std::nullopt) {
    DOR::Fields f;
    f.id = std::move(id);
    f.title = std::move(title);
    f.application = "com.apple.mail";
    f.type = DOR::DORType::abstract;
    f.deepLink = QUrl("https://mail.example.com/m/123?view=full");
    f.createdOn = QDateTime::fromSecsSinceEpoch(1777000000, QTimeZone::utc());
    f.lastUpdated = f.createdOn.addSecs(90);
    f.data = std::move(data);
    f.contentType = contentType;
    f.itemType = itemType;
    return std::make_shared<DOR>(std::move(f));
}

// Set as the capture engine sets it: from a thread of its own.
void setFrontmost(std::shared_ptr<DOR> dor) {
    std::thread([dor = std::move(dor)] { DORManager::frontmostDORSubject().send(dor); }).join();
}

QString repeated(const QString& piece, int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

class DORInspector : public DeveloperPanels {
protected:
    void TearDown() override {
        panel.reset();
        DORManager::frontmostDORSubject().send(nullptr);
        DeveloperPanels::TearDown();
    }
    void open() {
        panel = std::make_unique<DORInspectorPanel>();
        drainMainQueue();
    }
    QWidget& content() { return *panel->findChild<QWidget*>("inspectorContent"); }

    std::unique_ptr<DORInspectorPanel> panel;
};

TEST_F(DORInspector, LongValuesAreRowsOfAtMostAThousandCharacters) {
    const QString accent = QString::fromUtf8("e\u0301"); // one character of two code units
    struct Case {
        const char* what;
        JSON value;
        std::vector<qsizetype> lengths; // code units per row
    };
    const std::vector<Case> cases = {
        {"2,500 characters", JSON(repeated("x", 2500)), {1000, 1000, 500}},
        {"exactly 1,000", JSON(repeated("y", 1000)), {1000}},
        {"combined characters are never cut", JSON(repeated(accent, 1001)), {2000, 2}},
        {"empty text", JSON(""), {}},
        {"null", JSON::nullJSON(), {}},
        {"a missing member", JSON::makeDictionary({})["messages"], {}},
        {"a number", JSON(42), {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<qsizetype> lengths;
        for (const auto& row : InspectedDOR::chunks(c.value)) lengths.push_back(row.size());
        EXPECT_EQ(lengths, c.lengths);
    }
    // Containers as pretty JSON with "/" left as it is.
    const auto rows = InspectedDOR::chunks(JSON::makeDictionary({{"url", "https://example.com/a/b"}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].contains("\"https://example.com/a/b\"")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].contains("\n")) << "pretty-printed";
}

TEST_F(DORInspector, WithoutAFrontmostRecordItSaysSo) {
    open();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(labels(content()), std::vector<std::string>{"Could not extract frontmost DOR"});
    EXPECT_EQ(content().findChild<QLabel*>("noDOR")->font().pixelSize(), 18);
}

TEST_F(DORInspector, ShowsTheFrontmostRecordFieldByFieldAndCopiesWholeValues) {
    const QString extracted = repeated("abcdefghij", 250);
    setFrontmost(record("AbC123xyz789", "Re: budget", JSON::makeDictionary({{"extracted", JSON(extracted)},
                                                                               {"source", JSON::makeDictionary({{"path", "/a/b"}})}}),
                        std::nullopt, DOR::ItemType::text_message));
    open();
    EXPECT_EQ(labelText(content(), "application"), "com.apple.mail");
    EXPECT_EQ(labelText(content(), "dorId"), "DOR ID: AbC123xyz789");
    EXPECT_EQ(labelText(content(), "createdAt"), "Created At: " + DORInspectorView::dateText(QDateTime::fromSecsSinceEpoch(1777000000)).toStdString());
    EXPECT_EQ(labelText(content(), "title"), "Re: budget");
    EXPECT_EQ(labelText(content(), "deepLink"), "Deep Link: https://mail.example.com/m/123?view=full");
    EXPECT_EQ(labelText(content(), "contentType"), "<none>");
    EXPECT_EQ(labelText(content(), "itemType"), "Item Type: text_message");
    EXPECT_FALSE(content().findChild<QWidget*>("messages")) << "no messages: no block, no title, no button";

    auto* block = content().findChild<DORInspectorView::LongTextView*>("extracted");
    ASSERT_TRUE(block && block->rows());
    const auto& rows = block->rows()->rows().rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].size(), 500);
    auto* copy = block->findChild<QAbstractButton*>("copy");
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    const auto items = pasteboard->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].types(), std::vector<std::string>{platform::kPasteboardTypeString});
    EXPECT_EQ(QString::fromUtf8(*items[0].dataForType(platform::kPasteboardTypeString)), extracted);
    EXPECT_TRUE(content().findChild<QWidget*>("source"));
}

TEST_F(DORInspector, OptionalLinesFollowTheRecordsTypes) {
    struct Case {
        std::optional<DOR::ContentType> content;
        std::optional<DOR::ItemType> item;
        const char* contentLine;
        const char* itemLine;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "<none>", "<none>"},
        {DOR::ContentType::thread, DOR::ItemType::email, "Content Type: thread", "Item Type: email"},
        {DOR::ContentType::article, std::nullopt, "Content Type: article", "<none>"},
        {std::nullopt, DOR::ItemType::app_message, "<none>", "Item Type: app_message"},
    };
    open();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        setFrontmost(record("id" + std::to_string(n++), "T", JSON::makeDictionary({}), c.content, c.item));
        drainMainQueue();
        EXPECT_EQ(labelText(content(), "contentType"), c.contentLine);
        EXPECT_EQ(labelText(content(), "itemType"), c.itemLine);
    }
}

TEST_F(DORInspector, AHiddenPanelIgnoresChangesAndShowsTheCurrentRecordWhenShownAgain) {
    setFrontmost(record("first", "First", JSON::makeDictionary({})));
    open();
    EXPECT_EQ(labelText(content(), "title"), "First");
    panel->setIsVisible(false);
    setFrontmost(record("second", "Second", JSON::makeDictionary({})));
    drainMainQueue();
    EXPECT_EQ(labelText(content(), "title"), "First") << "dropped while hidden";
    panel->setIsVisible(true);
    EXPECT_EQ(labelText(content(), "title"), "Second") << "reloaded before showing";
    EXPECT_TRUE(panel->isVisible());
    // Closed with its close button: the same panel comes back.
    QWidget* before = panel.get();
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    panel->setIsVisible(true);
    EXPECT_EQ(panel.get(), before);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(DORInspector, Gallery) {
    JSON messages = JSON::makeArray({JSON::makeDictionary({{"from", JSON::makeDictionary({{"name", "Ann"}})}, {"body", "Can we move it?"}}),
                                     JSON::makeDictionary({{"from", JSON::makeDictionary({{"id", 42}})}, {"body", "Sure/fine"}})});
    setFrontmost(record("AbC123xyz789", "Re: Q3 planning — budget review",
                        JSON::makeDictionary({{"extracted", JSON(repeated("The budget for next quarter is in the plan. ", 60))},
                                              {"messages", messages},
                                              {"source", "<html><body>…</body></html>"}}),
                        DOR::ContentType::thread, DOR::ItemType::email));
    open();
    snapshot(*panel, "dor-inspector-record");
    setFrontmost(nullptr);
    drainMainQueue();
    snapshot(*panel, "dor-inspector-none");
}

} // namespace
} // namespace velmora::app::test
