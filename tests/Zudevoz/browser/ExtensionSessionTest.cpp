#include <gtest/gtest.h>

#include <future>

#include "Zudevoz/browser/BrowserHistorySync.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "support/MainQueue.h"
#include "support/RawWebSocket.h"
#include "support/RecentLog.h"
#include "tests/Zudevoz/browser/ExtensionServerFixture.h"

using namespace zudevoz;
using namespace zudevoz::test;
using namespace std::chrono_literals;
using velmora::JSON;
using velmora::test::ExtensionClient;
using Message = TolvaneServer::Message;
using Socket = ExtensionClient::Socket;

namespace {

class ExtensionSessionTest : public ExtensionServerTest {
protected:
    // A WebSocket from the extension in the browser that `command` runs.
    std::unique_ptr<Socket> connect(std::optional<std::string> command, std::optional<QByteArray> origin = QByteArray(ExtensionClient::extensionOrigin)) {
        connections->setAnyClient(command ? std::optional(std::vector<std::string>{*command}) : std::nullopt);
        const int before = connections->lookups();
        auto socket = ExtensionClient(port, origin).openSocket();
        if (!socket->waitUntilOpen()) return socket;
        // Identified once the server has asked who is at the other end.
        velmora::test::drainMainQueue([&] { return connections->lookups() > before; }, 10s);
        return socket;
    }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Lets frames already written arrive.
    static void settle() { velmora::test::drainMainQueue([] { return false; }, 200ms); }
    std::vector<TolvaneServer::DebugMessage> sent() {
        std::vector<TolvaneServer::DebugMessage> out;
        for (const auto& m : debugMessages())
            if (std::get<2>(m)) out.push_back(m);
        return out;
    }
};

} // namespace

TEST_F(ExtensionSessionTest, AMessageForOneBrowserReachesItsSessionOnly) {
    auto chrome = connect(chromeCommand);
    auto brave = connect(braveCommand);
    ASSERT_EQ(sorted(TolvaneServer::shared().sessionsForTesting().browsers), (std::vector<std::string>{"com.brave.Browser", "com.google.Chrome"}));
    TolvaneServer::send(Message::triggerBrowserHistoryImport, "com.google.Chrome");
    ASSERT_TRUE(chrome->waitForMessages(1));
    settle();
    EXPECT_EQ(chrome->messages(), std::vector<std::string>{"triggerBrowserHistoryImport"});
    EXPECT_TRUE(brave->messages().empty());
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<0>(out[0]), TolvaneServer::Path::socket);
    EXPECT_EQ(std::get<1>(out[0]), JSON::parse(R"({"message": "triggerBrowserHistoryImport"})"));
}

TEST_F(ExtensionSessionTest, AMessageForEveryBrowserReachesEverySessionAndTheFallback) {
    auto chrome = connect(chromeCommand);
    auto brave = connect(braveCommand);
    auto unknown = connect(std::nullopt);
    EXPECT_TRUE(velmora::test::loggedContaining("<bundleNotFoundForRemotePortAtConnect> A bundleId could not be determined for remotePort = " +
                                                std::to_string(unknown->localPort())));
    EXPECT_TRUE(TolvaneServer::shared().sessionsForTesting().messageSocket);
    TolvaneServer::send(Message::uninstall, std::nullopt);
    for (auto* s : {chrome.get(), brave.get(), unknown.get()}) {
        ASSERT_TRUE(s->waitForMessages(1));
        EXPECT_EQ(s->messages(), std::vector<std::string>{"uninstall"});
    }
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "sending request to all sessions"));
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "sending request to com.google.Chrome"));
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "sending request to com.brave.Browser"));
    EXPECT_TRUE(sent().empty());

    // The history import asks every extension the same way.
    BrowserHistorySync::triggerImport();
    ASSERT_TRUE(chrome->waitForMessages(2));
    EXPECT_EQ(chrome->messages().back(), "triggerBrowserHistoryImport");
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "Triggering Browser History Import"));
}

TEST_F(ExtensionSessionTest, AMessageForABrowserWithoutASessionGoesToTheFallbackOrNowhere) {
    auto chrome = connect(chromeCommand);
    TolvaneServer::send(Message::capture, "org.mozilla.firefox");
    EXPECT_TRUE(velmora::test::wasLogged("websocketNotFoundForBundle",
                                         "bundleId = 'org.mozilla.firefox' could not be found; Sending to message socket: nil"));
    auto unknown = connect(std::nullopt);
    TolvaneServer::send(Message::capture, "org.mozilla.firefox");
    ASSERT_TRUE(unknown->waitForMessages(1));
    settle();
    EXPECT_EQ(unknown->messages(), std::vector<std::string>{"capture"});
    EXPECT_TRUE(chrome->messages().empty());
    EXPECT_TRUE(sent().empty());
}

TEST_F(ExtensionSessionTest, ALaterSessionReplacesAnEarlierOneAndClosingTheOldOneLeavesIt) {
    auto first = connect(chromeCommand);
    auto second = connect(chromeCommand);
    first->close();
    settle();
    EXPECT_EQ(TolvaneServer::shared().sessionsForTesting().browsers, std::vector<std::string>{"com.google.Chrome"});
    TolvaneServer::send(Message::capture, "com.google.Chrome");
    ASSERT_TRUE(second->waitForMessages(1));

    // Two unidentified peers: the second is the fallback; closing it leaves none.
    auto a = connect(std::nullopt);
    auto b = connect(std::nullopt);
    TolvaneServer::send(Message::capture, "com.brave.Browser");
    ASSERT_TRUE(b->waitForMessages(1));
    settle();
    EXPECT_TRUE(a->messages().empty());
    b->close();
    velmora::test::drainMainQueue([] { return !TolvaneServer::shared().sessionsForTesting().messageSocket; }, 10s);
    EXPECT_FALSE(TolvaneServer::shared().sessionsForTesting().messageSocket);
}

TEST_F(ExtensionSessionTest, AWebPageCannotTakeTheExtensionsPlace) {
    auto chrome = connect(chromeCommand);
    // The page runs in Chrome too, so it would be filed under Chrome.
    auto page = connect(chromeCommand, QByteArray("https://pages.example.com"));
    EXPECT_TRUE(page->closed());
    TolvaneServer::send(Message::capture, "com.google.Chrome");
    ASSERT_TRUE(chrome->waitForMessages(1));
    EXPECT_TRUE(page->messages().empty());
    EXPECT_TRUE(velmora::test::loggedContaining("TolvaneServer: refused /api/v1/message (403)"));
}

TEST_F(ExtensionSessionTest, FramesFromTheExtensionAreIgnoredAndNewRoutesKeepTheSessions) {
    auto chrome = connect(chromeCommand);
    chrome->sendText("capture");
    settle();
    EXPECT_TRUE(chrome->messages().empty());
    EXPECT_TRUE(debugMessages().empty());
    TolvaneServer::shared().registerPaths();
    TolvaneServer::send(Message::capture, "com.google.Chrome");
    ASSERT_TRUE(chrome->waitForMessages(1));
    EXPECT_EQ(extension().post("/api/v1/log", QByteArray(R"({"level": "2", "log": "still here"})")).status, 202);
}

// The capture engine asks the extension of the front browser for its page
// and takes the tab report that answers as the frontmost record.
TEST_F(ExtensionSessionTest, CaptureOfABrowserWithTheExtensionEndsWithItsTabReport) {
    auto chrome = connect(chromeCommand);
    BrowserRegister::add("com.google.Chrome");
    auto captured = std::async(std::launch::async, [] { return Zudevoz::shared().updateFrontmostDOR(); });
    ASSERT_TRUE(chrome->waitForMessages(1));
    EXPECT_EQ(chrome->messages(), std::vector<std::string>{"capture"});
    const auto body = fromFrontWindow({{"url", JSON("https://velmora.example.com/releases")}, {"title", JSON("Release notes")}});
    ASSERT_EQ(extension().post("/api/v1/tab", body).status, 202);
    ASSERT_EQ(captured.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(captured.get());
    ASSERT_TRUE(DORManager::frontmostDOR());
    EXPECT_EQ(DORManager::frontmostDOR()->title, "Release notes");
}

TEST_F(ExtensionSessionTest, ANewerSessionOfTheSameBrowserClosesTheOlderOne) {
    auto first = connect(chromeCommand);
    auto second = connect(chromeCommand);
    EXPECT_TRUE(velmora::test::drainMainQueue([&] { return first->closed(); }, 10s));
    EXPECT_FALSE(second->closed());
    // Unidentified peers alike: only the newest is kept.
    auto a = connect(std::nullopt);
    auto b = connect(std::nullopt);
    EXPECT_TRUE(velmora::test::drainMainQueue([&] { return a->closed(); }, 10s));
    EXPECT_FALSE(b->closed());
    TolvaneServer::send(Message::capture, "com.google.Chrome");
    ASSERT_TRUE(second->waitForMessages(1));
}

TEST_F(ExtensionSessionTest, ThousandsOfIdleSessionsLeaveTheExtensionServed) {
    auto chrome = connect(chromeCommand);
    // Other local programs, each posing as a browser of its own.
    std::vector<std::unique_ptr<velmora::test::RawWebSocket>> idle;
    int answered = 0;
    for (int i = 0; i < 1100; ++i) {
        connections->setAnyClient(std::vector<std::string>{"/Applications/Idle " + std::to_string(i) + ".app/Contents/MacOS/idle"});
        idle.push_back(std::make_unique<velmora::test::RawWebSocket>(port, "/api/v1/message", ExtensionClient::extensionOrigin));
        (void)idle.back()->open();
        if (i % 50 == 49) {
            // The extension keeps talking, on its socket and with heartbeats.
            chrome->sendText("still here");
            velmora::test::drainMainQueue([] { return false; }, 10ms);
            answered += extension().post("/api/v1/heartbeat", QByteArray("{}")).status == 200;
        }
    }
    EXPECT_EQ(answered, 22);
    std::size_t open = 0;
    for (auto& s : idle) {
        s->poll(0);
        open += !s->ended() && !s->closeCode();
    }
    EXPECT_LE(open, 64u);
    EXPECT_FALSE(chrome->closed());
    TolvaneServer::send(Message::capture, "com.google.Chrome");
    ASSERT_TRUE(chrome->waitForMessages(1));
}
