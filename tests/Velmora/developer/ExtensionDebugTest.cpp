// The extension debug panel against the browser bridge's real server: the
// test extension client posts and holds a WebSocket, and the panel lists what
// the bridge publishes, in order, with its JSON.
#include "DeveloperPanelsFixture.h"
#include "Velmora/developer/CopyableList.h"
#include "Velmora/developer/ExtensionDebugPanel.h"
#include "Velmora/ui/helpers/Styles.h"
#include "tests/Zudevoz/browser/ExtensionServerFixture.h"

namespace velmora::app::test {
namespace {

using Message = zudevoz::TolvaneServer::Message;

class ExtensionDebug : public zudevoz::test::ExtensionServerTest {
protected:
    void SetUp() override {
        ExtensionServerTest::SetUp();
        panels = std::make_unique<PanelEnvironment>(/*applications=*/false, /*backendResources=*/true);
        panel = std::make_unique<ExtensionDebugPanel>();
        show(*panel);
    }
    void TearDown() override {
        panel.reset();
        panels.reset();
        ExtensionServerTest::TearDown();
    }
    // Posted as the extension posts; waits until the panel lists it.
    void post(const char* path, const QByteArray& body) {
        const std::size_t before = model().messages.size();
        const auto answer = extension().post(path, body);
        ASSERT_NE(answer.status, 0);
        ASSERT_TRUE(drainMainQueue([&] { return model().messages.size() == before + 1; }));
        showRows(model().messages);
    }
    ExtensionDebugView::ViewModel& model() { return panel->viewModel(); }
    developer::CopyableList& list() { return panel->view().list(); }

    std::unique_ptr<PanelEnvironment> panels;
    std::unique_ptr<ExtensionDebugPanel> panel;
};

TEST_F(ExtensionDebug, ReceivedMessagesAreListedWithTheirJSONUnlessTheyHaveNone) {
    // The server adds the client's port to every object body it takes, so
    // only an empty array arrives without elements.
    struct Case {
        const char* path;
        QByteArray body;
        const char* title;
        bool json;
    };
    const std::vector<Case> cases = {
        {"/api/v1/heartbeat", "{}", "0 - /api/v1/heartbeat", true},
        {"/api/v1/tab", R"({"url": "https://example.com/", "title": "Example"})", "1 - /api/v1/tab", false},
        {"/api/v1/command", R"({"command": "open"})", "2 - /api/v1/command", true},
        {"/api/v1/log", "[]", "3 - /api/v1/log", false},
        {"/api/v1/log", R"(["loaded"])", "4 - /api/v1/log", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        post(c.path, c.body);
        const int row = int(model().messages.size()) - 1;
        EXPECT_EQ(list().shown(row).title, QString(c.title));
        EXPECT_EQ(bool(list().shown(row).text), c.json);
        EXPECT_EQ(list().shown(row).background, developer::CopyableList::stripeColor()) << "received";
    }
    const QString command = list().shown(2).text.value_or("");
    EXPECT_TRUE(command.contains("\"command\" : \"open\"")) << command.toStdString();
    EXPECT_TRUE(command.startsWith("{\n  ")) << "pretty-printed";
    EXPECT_FALSE(model().messages.rows()[1].metadata) << "a tab body is never kept";
}

TEST_F(ExtensionDebug, AddressesReadAsAddressesAndAShortListSitsOnWhite) {
    post("/api/v1/command", R"({"command": "open", "args": {"url": "https://example.com/a/b"}})");
    const QString json = list().shown(0).text.value_or("");
    EXPECT_TRUE(json.contains("\"https://example.com/a/b\"")) << json.toStdString();
    EXPECT_FALSE(json.contains("\\/")) << json.toStdString();
    drainMainQueue();
    const QImage image = panel->grab().toImage();
    EXPECT_EQ(image.pixelColor(QPoint(2, image.height() - 2)), QColor(Qt::white));
}

TEST_F(ExtensionDebug, AMessageSentToABrowsersSessionIsAWhiteRow) {
    connections->setAnyClient(std::vector<std::string>{zudevoz::test::chromeCommand});
    auto chrome = extension().openSocket();
    ASSERT_TRUE(chrome->waitUntilOpen());
    ASSERT_TRUE(drainMainQueue([&] { return !zudevoz::TolvaneServer::shared().sessionsForTesting().browsers.empty(); }));
    zudevoz::TolvaneServer::send(Message::capture, "com.google.Chrome");
    zudevoz::TolvaneServer::send(Message::uninstall, std::nullopt); // to every session: not published
    ASSERT_TRUE(chrome->waitForMessages(2));
    ASSERT_TRUE(drainMainQueue([&] { return model().messages.size() == 1; }));
    showRows(model().messages);
    EXPECT_EQ(list().shown(0).title, QString("0 - socket"));
    EXPECT_EQ(list().shown(0).background, QColor(Qt::white));
    EXPECT_EQ(list().shown(0).text, QString("{\n  \"message\" : \"capture\"\n}"));
    chrome->close();
}

TEST_F(ExtensionDebug, CopyPutsThePathAsRTFAndClearStartsTheIdsAgain) {
    post("/api/v1/heartbeat", "{}");
    post("/api/v1/log", R"({"level": "info", "text": "loaded"})");
    const QRect row = list().visualRect(list().model()->index(1, 0));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().copyButtonRect(row).center());
    EXPECT_TRUE(list().badgeShowing(1));
    const auto clipboard = panels->clipboard();
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard.at(platform::kPasteboardTypeRTF), developer::rtfDocument("/api/v1/log"));
    snapshot(*panel, "extension-debug-copied");

    QTest::mouseClick(panel->findChild<QAbstractButton*>("clear"), Qt::LeftButton);
    showRows(model().messages);
    EXPECT_EQ(model().messages.size(), 0u);
    EXPECT_FALSE(list().badgeShowing(1));
    post("/api/v1/heartbeat", "{}");
    EXPECT_EQ(list().shown(0).title, QString("0 - /api/v1/heartbeat"));
}

TEST_F(ExtensionDebug, MessagesWhileClosedAreKeptAndTheListDoesNotFollowThem) {
    post("/api/v1/heartbeat", "{}");
    panel->close();
    for (int i = 0; i < 30; ++i) post("/api/v1/log", R"({"n": 1})");
    panel->present();
    EXPECT_EQ(model().messages.size(), 31u);
    EXPECT_TRUE(list().viewport()->rect().intersects(list().visualRect(list().model()->index(0, 0)))) << "still at the top";
}

// Before the first message the panel says what will show there.
TEST_F(ExtensionDebug, AnEmptyPanelSaysWhatWillShowThere) {
    ASSERT_EQ(model().messages.size(), 0u);
    const QImage image = list().viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 160;
    EXPECT_GT(dark, 0) << "a blank white panel";
    snapshot(*panel, "extension-debug-empty");
}

TEST_F(ExtensionDebug, Gallery) {
    post("/api/v1/heartbeat", R"({"extensionId": "ext-1", "version": "1.4.2"})");
    post("/api/v1/tab", R"({"url": "https://example.com/"})");
    post("/api/v1/command", R"({"command": "open", "args": {"url": "https://example.com/a/b"}})");
    snapshot(*panel, "extension-debug");
}

} // namespace
} // namespace velmora::app::test
