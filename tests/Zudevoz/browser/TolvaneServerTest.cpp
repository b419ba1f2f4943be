#include <gtest/gtest.h>

#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "support/RecentLog.h"
#include "tests/Zudevoz/browser/ExtensionServerFixture.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::test::ExtensionClient;
using Path = TolvaneServer::Path;

TEST(TolvaneServerNames, PathsAndMessagesHaveTheirTexts) {
    const std::pair<Path, const char*> paths[] = {
        {Path::heartbeat, "/api/v1/heartbeat"}, {Path::tab, "/api/v1/tab"},   {Path::event, "/api/v1/event"},
        {Path::browserHistory, "/api/v1/browserHistory"}, {Path::command, "/api/v1/command"},
        {Path::log, "/api/v1/log"},             {Path::dot, "/api/v1/dot"},   {Path::socket, "socket"},
    };
    for (const auto& [path, text] : paths) {
        EXPECT_EQ(TolvaneServer::rawValue(path), text);
        EXPECT_EQ(TolvaneServer::pathFromRaw(text), path);
    }
    EXPECT_EQ(TolvaneServer::pathFromRaw("/api/v1/message"), std::nullopt);
    for (auto m : {TolvaneServer::Message::capture, TolvaneServer::Message::triggerBrowserHistoryImport, TolvaneServer::Message::uninstall}) {
        EXPECT_EQ(TolvaneServer::messageFromRaw(TolvaneServer::rawValue(m)), m);
    }
    EXPECT_EQ(TolvaneServer::messageFromRaw("Capture"), std::nullopt);
}

TEST_F(ExtensionServerTest, EveryRouteAnswersAsTheExtensionExpects) {
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "TolvaneServer: listening on 127.0.0.1:" + std::to_string(port)));
    env.cloud.backend.on("POST", "/v1/snapshot", velmora::test::FakeBackend::Reply::json(200, R"({"result": {}})"));
    struct Case {
        const char* path;
        JSON body;
        int status;
        const char* answer; // JSON, or nullptr for an empty body
    };
    const std::string version = velmora::System::bundleShortVersionString();
    const Case cases[] = {
        {"/api/v1/heartbeat", JSON::makeDictionary({}), 200, nullptr},
        {"/api/v1/tab", fromFrontWindow({{"url", JSON("https://velmora.example.com/releases")}, {"title", JSON("Release notes")}}), 202, nullptr},
        {"/api/v1/tab", JSON::makeDictionary({{"extensionId", JSON("ext-9")}, {"windowTitle", JSON("No such window")}}), 400,
         R"({"error": "noBID", "errorCode": "unable to get bid for dor"})"},
        {"/api/v1/tab", fromFrontWindow({{"windowId", JSON(1187)}}), 400,
         R"({"error": "noWID", "errorCode": "unable to get wid for dor in com.google.Chrome"})"},
        {"/api/v1/event", fromFrontWindow({{"name", JSON("browser-tab-switch")}, {"tabId", JSON("no-such-tab")}}), 400,
         R"({"error": "noDORId", "errorCode": "could not get dor id"})"},
        {"/api/v1/browserHistory", fromFrontWindow({{"entries", JSON::makeArray({})}}), 202, nullptr},
        {"/api/v1/command", fromFrontWindow({{"command", JSON("openCalendarInvite")}, {"metadata", JSON::makeDictionary({})}}), 202, nullptr},
        {"/api/v1/command", JSON::makeDictionary({{"command", JSON("noSuchNotification")}}), 400,
         R"({"error": "invalidCommand", "errorCode": "received invalid command noSuchNotification"})"},
        {"/api/v1/command", JSON::makeDictionary({{"metadata", JSON(1)}}), 400, nullptr},
        {"/api/v1/log", JSON::makeDictionary({{"level", JSON("2")}, {"log", JSON("hello")}}), 202, nullptr},
        {"/api/v1/dot", fromFrontWindow({{"message", JSON("createDot")}, {"type", JSON("zidozeriv")}}), 202, nullptr},
    };
    for (const auto& c : cases) {
        const auto answer = extension().post(c.path, c.body);
        EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body.description();
        if (c.answer) {
            EXPECT_EQ(answer.json(), JSON::parse(c.answer)) << c.path;
        } else if (c.status == 202) {
            EXPECT_TRUE(answer.body.isEmpty()) << c.path;
        }
    }
    const auto heartbeat = extension().post("/api/v1/heartbeat", QByteArray("{}"));
    EXPECT_EQ(heartbeat.headers.at("content-type"), "application/json");
    EXPECT_EQ(heartbeat.json(), JSON::makeDictionary({{"client_version", JSON(version)}}));
    // A command without one is refused with the body it came with, on one line.
    const auto noCommand = extension().post("/api/v1/command", QByteArray(R"({"metadata": {"a": 1}})"));
    EXPECT_EQ(noCommand.json()["error"].stringValue(), "noCommand");
    const auto message = noCommand.json()["errorCode"].stringValue();
    EXPECT_TRUE(message.starts_with("did not receive expected command from plugin; json={")) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_NE(message.find("\"metadata\""), std::string::npos);
    // Refusals reach the log under their message.
    EXPECT_TRUE(velmora::test::wasLogged("unable to get bid for dor", "TolvaneServer /api/v1/tab failed: noBID"));
}

TEST_F(ExtensionServerTest, TheHeartbeatMarksThatAnExtensionExists) {
    EXPECT_FALSE(BrowserRegister::anyExists());
    EXPECT_EQ(extension().post("/api/v1/heartbeat", QByteArray("[]")).status, 200);
    EXPECT_TRUE(BrowserRegister::anyExists());
}

TEST_F(ExtensionServerTest, EachHandledRequestIsPublishedOnceWithTheConnectionsPort) {
    quint16 clientPort = 0;
    // The body's own "remotePort" names another process: the connection's wins.
    const auto answer = extension().post("/api/v1/log", QByteArray(R"({"level": "1", "log": "x", "remotePort": 1})"),
                                         [&](quint16 p) { clientPort = p; });
    ASSERT_EQ(answer.status, 202);
    extension().post("/api/v1/heartbeat", QByteArray("{}"));
    // Bodies that are not JSON never reach a handler.
    for (const char* path : {"/api/v1/tab", "/api/v1/event", "/api/v1/browserHistory", "/api/v1/command", "/api/v1/log", "/api/v1/dot"}) {
        const auto refused = extension().post(path, QByteArray("not json"));
        EXPECT_EQ(refused.status, 400) << path;
        EXPECT_TRUE(refused.body.isEmpty()) << path;
    }
    const auto messages = debugMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(std::get<0>(messages[0]), Path::log);
    EXPECT_EQ(std::get<1>(messages[0])["remotePort"].intValue(), clientPort);
    EXPECT_EQ(std::get<1>(messages[0])["log"].stringValue(), "x");
    EXPECT_FALSE(std::get<2>(messages[0]));
    EXPECT_EQ(std::get<0>(messages[1]), Path::heartbeat);
}

TEST_F(ExtensionServerTest, WebPagesAndForeignHostsAreRefusedLocalClientsServed) {
    const QByteArray body = R"({"level": "2", "log": "from a client"})";
    struct Case {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        int status;
    };
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    const Case cases[] = {
        {{{"Host", host}, {"Origin", ExtensionClient::extensionOrigin}}, 202},
        {{{"Host", host}, {"Origin", "moz-extension://4b1c5c0e-8d7e-4b0b-9a57-0d2d8d5f1f11"}}, 202},
        {{{"Host", host}}, 202}, // a local program without an Origin
        {{{"Host", host}, {"Origin", "https://pages.example.com"}}, 403},
        {{{"Host", host}, {"Origin", "http://localhost:8000"}}, 403},
        {{{"Host", host}, {"Origin", "null"}}, 403},
        {{{"Host", "velmora.example.com:" + QByteArray::number(port)}}, 403}, // a rebound name
        {{{"Host", "127.0.0.1:42650"}}, port == 42650 ? 202 : 403},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::test::exchangeLocal(port, "POST", "/api/v1/log", body, c.headers).status, c.status)
            << c.headers.back().first.toStdString() << ": " << c.headers.back().second.toStdString();
    }
    const auto big = QByteArray(R"({"log": ")") + QByteArray(velmora::ApiServer::defaultMaxBodySize, 'a') + QByteArray(R"("})");
    EXPECT_EQ(extension().post("/api/v1/log", big).status, 413);
    EXPECT_EQ(debugMessages().size(), 3u);
}

TEST_F(ExtensionServerTest, TheFrontWindowNamesTheBrowserWithoutAskingWhoIsConnected) {
    bool posted = false;
    JSON metadata;
    auto observer = velmora::VelmoraNotifications::observe(velmora::VelmoraNotifications::openCalendarInvite, [&](const velmora::Notification& n) {
        posted = true;
        if (const auto* m = n.value<JSON>("metadata")) metadata = *m;
    });
    const auto body = fromFrontWindow({{"command", JSON("openCalendarInvite")}, {"metadata", JSON::makeDictionary({{"windowId", JSON("1187")}})}});
    ASSERT_EQ(extension().post("/api/v1/command", body).status, 202);
    velmora::VelmoraNotifications::remove(observer);
    EXPECT_TRUE(posted);
    EXPECT_EQ(metadata, JSON::parse(R"({"windowId": 3401, "app": "com.google.Chrome"})"));
    EXPECT_EQ(connections->lookups(), 0);
}

TEST_F(ExtensionServerTest, AnotherWindowsBrowserIsFoundFromTheConnection) {
    struct Case {
        std::vector<std::string> commands;
        std::optional<std::string> app;
    };
    const Case cases[] = {
        {{chromeCommand}, "com.google.Chrome"},
        // The browser and its helpers are one application.
        {{chromeCommand, chromeHelperCommand}, "com.google.Chrome"},
        {{chromeCommand, braveCommand}, std::nullopt},
        {{"/usr/bin/curl http://127.0.0.1/"}, std::nullopt},
        {{}, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        JSON metadata;
        auto observer = velmora::VelmoraNotifications::observe(velmora::VelmoraNotifications::closeCalendarInvite,
                                                              [&](const velmora::Notification& note) { metadata = *note.value<JSON>("metadata"); });
        // A title that no window has: only the connection can tell the browser.
        const auto body = JSON::makeDictionary({{"extensionId", JSON("ext-" + std::to_string(n++))},
                                                {"windowTitle", JSON("Untitled")},
                                                {"windowId", JSON("5")},
                                                {"command", JSON("closeCalendarInvite")},
                                                {"metadata", JSON::makeDictionary({})}});
        const int before = connections->lookups();
        const auto answer = extension().post("/api/v1/command", body, [&](quint16 clientPort) { connections->setClient(clientPort, c.commands); });
        velmora::VelmoraNotifications::remove(observer);
        EXPECT_EQ(answer.status, 202);
        EXPECT_EQ(connections->lookups(), before + 1);
        EXPECT_EQ(metadata["app"].string(), c.app) << (c.commands.empty() ? "" : c.commands.back());
        EXPECT_FALSE(metadata["windowId"].exists());
    }
}

TEST_F(ExtensionServerTest, DotSubscribersFirstGetTheLatestBody) {
    JSON first = JSON("unset");
    {
        auto c = TolvaneServer::publisher().sink([&](const JSON& v) { first = v; });
    }
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(extension().post("/api/v1/dot", fromFrontWindow({{"message", JSON("removeDot")}})).status, 202);
    JSON latest;
    auto c = TolvaneServer::publisher().sink([&](const JSON& v) { latest = v; });
    EXPECT_EQ(latest["message"].stringValue(), "removeDot");
}
