#include <gtest/gtest.h>

#include <set>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Notifications.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "Zudevoz/events/Events.h"
#include "support/RecentLog.h"
#include "tests/Zudevoz/browser/ExtensionServerFixture.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::VelmoraNotifications;

namespace {

using CounterType = velmora::telemetry::CounterType;
using Counter = velmora::telemetry::Counter;

double counter(Counter c, std::optional<std::string> tag) {
    const auto table = velmora::telemetry::Counters::shared().snapshot();
    const auto it = table.find({CounterType::sum, c, std::move(tag)});
    return it == table.end() ? 0 : it->second;
}

// Every counter tag in use.
std::set<std::string> counterTags() {
    std::set<std::string> tags;
    for (const auto& [key, _] : velmora::telemetry::Counters::shared().snapshot())
        if (key.tag) tags.insert(*key.tag);
    return tags;
}

class ExtensionReportsTest : public ExtensionServerTest {
protected:
    void SetUp() override {
        ExtensionServerTest::SetUp();
        events = Events::publisher().sink([this](const std::shared_ptr<Event>& e) {
            std::lock_guard guard(lock);
            raised.push_back(e);
        });
    }
    void TearDown() override {
        events = {};
        ExtensionServerTest::TearDown();
    }
    // A tab of Chrome's front window, made a record by its report.
    std::string openTab(const std::string& tabId) {
        const auto body = fromFrontWindow({{"url", JSON("https://velmora.example.com/" + tabId)}, {"title", JSON("Page")}, {"tabId", JSON(tabId)}});
        EXPECT_EQ(extension().post("/api/v1/tab", body).status, 202);
        DORManager::waitUntilIdle();
        return DORManager::idForTab(tabId).value_or("");
    }
    // The extension's events (a tab becoming frontmost raises others).
    std::vector<std::shared_ptr<Event>> raisedEvents() {
        Events::waitUntilIdle();
        std::lock_guard guard(lock);
        std::vector<std::shared_ptr<Event>> web;
        for (const auto& e : raised)
            if (e->sensor == Event::Sensor::web) web.push_back(e);
        return web;
    }
    velmora::Cancellable events;
    std::vector<std::shared_ptr<Event>> raised;
};

} // namespace

TEST_F(ExtensionReportsTest, TabEventsBecomeActivityEventsOfTheirRecord) {
    const std::string dorId = openTab("tab-1");
    ASSERT_FALSE(dorId.empty());
    quint16 clientPort = 0;
    auto body = fromFrontWindow({{"name", JSON("browser-tab-switch")}, {"type", JSON("activated")}, {"tabId", JSON("tab-1")}});
    ASSERT_EQ(extension().post("/api/v1/event", body, [&](quint16 p) { clientPort = p; }).status, 202);
    auto events = raisedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->name.rawValue(), "browser-tab-switch");
    EXPECT_EQ(events[0]->dorId, dorId);
    EXPECT_EQ(events[0]->sensor, Event::Sensor::web);
    body.set({"remotePort"}, JSON(clientPort));
    EXPECT_EQ(events[0]->metadata.load(), body);

    // A name that is no event: answered, logged, nothing raised.
    ASSERT_EQ(extension().post("/api/v1/event", fromFrontWindow({{"name", JSON("tab-wiggle")}, {"type", JSON("odd")}, {"tabId", JSON("tab-1")}})).status, 202);
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "ignoring broken browser event tab-wiggle type odd"));
    EXPECT_EQ(raisedEvents().size(), 1u);

    // Closing the tab raises its event and forgets its record.
    ASSERT_EQ(extension().post("/api/v1/event", fromFrontWindow({{"name", JSON("browser-tab-destroy")}, {"tabId", JSON("tab-1")}})).status, 202);
    EXPECT_EQ(raisedEvents().size(), 2u);
    EXPECT_EQ(DORManager::idForTab("tab-1"), std::nullopt);
    // Now it is unknown: refused, nothing raised.
    const auto refused = extension().post("/api/v1/event", fromFrontWindow({{"name", JSON("browser-tab-destroy")}, {"tabId", JSON("tab-1")}}));
    EXPECT_EQ(refused.json(), JSON::parse(R"({"error": "noDORId", "errorCode": "could not get dor id"})"));
    EXPECT_EQ(raisedEvents().size(), 2u);
}

TEST_F(ExtensionReportsTest, EveryNotificationNameIsACommandAndOnlyThose) {
    std::vector<JSON> posted;
    auto observer = VelmoraNotifications::observe(VelmoraNotifications::openCalendarInvite, [&](const velmora::Notification& n) {
        posted.push_back(*n.value<JSON>("metadata"));
    });
    const auto command = [&](const std::string& name, JSON metadata) {
        return extension().post("/api/v1/command", fromFrontWindow({{"command", JSON(name)}, {"metadata", metadata}}));
    };
    // The extension's own window id is replaced by the system's.
    ASSERT_EQ(command("openCalendarInvite", JSON::parse(R"({"windowId": "ext-window-1", "eventId": "e1"})")).status, 202);
    // Metadata that is no object is passed on as it came.
    ASSERT_EQ(command("openCalendarInvite", JSON("plain")).status, 202);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], JSON::parse(R"({"windowId": 3401, "eventId": "e1", "app": "com.google.Chrome"})"));
    EXPECT_EQ(posted[1], JSON("plain"));

    // All 23 names are taken and posted; one nobody listens to yet is logged.
    for (int i = 0; i < VelmoraNotifications::caseCount; ++i) {
        const auto name = static_cast<VelmoraNotifications::Case>(i);
        const std::string raw(VelmoraNotifications::rawValue(name));
        std::atomic<int> received{0};
        auto listener = VelmoraNotifications::observe(name, [&](const velmora::Notification&) { ++received; });
        EXPECT_EQ(command(raw, JSON::makeDictionary({})).status, 202) << raw;
        EXPECT_EQ(received.load(), 1) << raw;
        VelmoraNotifications::remove(listener);
    }
    auto unheard = VelmoraNotifications::discardRecording;
    ASSERT_FALSE(VelmoraNotifications::isObserved(unheard));
    ASSERT_EQ(command("discardRecording", JSON::makeDictionary({})).status, 202);
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "no listener for command from browser: discardRecording"));

    for (const char* name : {"noSuchThing", "DiscardRecording", "discardRecording "}) {
        const auto answer = command(name, JSON::makeDictionary({}));
        EXPECT_EQ(answer.status, 400) << name;
        EXPECT_EQ(answer.json()["error"].stringValue(), "invalidCommand") << name;
        EXPECT_EQ(answer.json()["errorCode"].stringValue(), std::string("received invalid command ") + name);
    }
    const auto long_ = command(std::string(300, 'x'), JSON::makeDictionary({}));
    EXPECT_EQ(long_.json()["errorCode"].stringValue(), "received invalid command " + std::string(100, 'x') + "...");
    VelmoraNotifications::remove(observer);
}

TEST_F(ExtensionReportsTest, LogLinesReachTheLogAtTheirLevelUnderTheBrowserKey) {
    const std::string tag = "browser:popup:Zudevoz/TolvaneServer";
    const double warnings = counter(Counter::warn, tag);
    const double errors = counter(Counter::error, std::string("badLevel:Zudevoz/TolvaneServer"));
    struct Case {
        JSON level;
        const char* logged; // exact message, or nullptr
        const char* key;
    };
    const Case cases[] = {
        {JSON("3"), "cannot reach the page", "browser:popup"},
        {JSON(2), "cannot reach the page", "browser:popup"},
        {JSON("7"), "Could not parse level 7", "badLevel"},
        {JSON("-1"), "Could not parse level -1", "badLevel"},
        {JSON("three"), "did not receive valid level: three", "invalidLevel"},
        {JSON(""), "did not receive valid level: ", "invalidLevel"},
    };
    for (const auto& c : cases) {
        const auto body = JSON::makeDictionary({{"level", c.level}, {"log", JSON("cannot reach the page")}, {"key", JSON("popup")}});
        EXPECT_EQ(extension().post("/api/v1/log", body).status, 202) << c.level.description();
        EXPECT_TRUE(velmora::test::wasLogged(c.key, c.logged)) << c.level.description();
    }
    EXPECT_EQ(counter(Counter::warn, tag), warnings + 1);
    EXPECT_EQ(counter(Counter::error, std::string("badLevel:Zudevoz/TolvaneServer")), errors + 2);
    // The line as it is written: its key in brackets, then the text.
    ASSERT_EQ(extension().post("/api/v1/log", JSON::parse(R"({"level": "2", "log": "hi", "key": "k"})")).status, 202);
    const auto recent = velmora::Log::recentMessages();
    EXPECT_NE(std::find(recent.begin(), recent.end(), "<browser:k> hi"), recent.end());
    // Only a line with a level marks that an extension exists.
    EXPECT_TRUE(BrowserRegister::anyExists());
}

TEST_F(ExtensionReportsTest, LogTextAndKeysFromTheExtensionAreTamed) {
    EXPECT_FALSE(BrowserRegister::anyExists());
    ASSERT_EQ(extension().post("/api/v1/log", JSON::parse(R"({"level": "9", "log": "x"})")).status, 202);
    EXPECT_FALSE(BrowserRegister::anyExists());

    const std::string longKey(200, 'k');
    const std::string longText = "first line\r\nsecond line\n" + std::string(TolvaneServer::maxLogLength, 'z');
    ASSERT_EQ(extension().post("/api/v1/log", JSON::makeDictionary({{"level", JSON("4")}, {"log", JSON(longText)}, {"key", JSON(longKey)}})).status, 202);
    std::string line;
    for (const auto& m : velmora::Log::recentMessages())
        if (m.starts_with("<browser:kkk")) line = m;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_NE(line.find("first line  second line "), std::string::npos);
    EXPECT_LE(line.size(), TolvaneServer::maxLogLength + TolvaneServer::maxLogKeyLength + 20);
    EXPECT_TRUE(line.ends_with("zzz..."));
    // The key is cut as short in the counters as in the line.
    EXPECT_TRUE(counterTags().contains("browser:" + std::string(TolvaneServer::maxLogKeyLength, 'k') + "...:Zudevoz/TolvaneServer"));
    // Without a key of its own, a line stands under "browser".
    ASSERT_EQ(extension().post("/api/v1/log", JSON::parse(R"({"level": "2", "log": "plain"})")).status, 202);
    EXPECT_TRUE(velmora::test::wasLogged("browser", "plain"));
}

TEST_F(ExtensionReportsTest, DotBodiesCarryTheBrowserAndWindowInTheirMetadata) {
    std::vector<JSON> dots;
    auto c = TolvaneServer::publisher().sink([&](const JSON& v) { dots.push_back(v); });
    ASSERT_EQ(extension().post("/api/v1/dot", fromFrontWindow({{"message", JSON("createDot")}, {"type", JSON("zidozeriv")},
                                                                {"metadata", JSON::makeDictionary({})}})).status, 202);
    // An unidentified window: the body goes on as it came.
    ASSERT_EQ(extension().post("/api/v1/dot", JSON::parse(R"({"extensionId": "ext-2", "windowTitle": "Untitled", "windowId": "4",
        "message": "updateDot", "type": "highlight", "metadata": {"selection": "abc"}})")).status, 202);
    ASSERT_EQ(dots.size(), 3u); // the latest value first: null
    EXPECT_TRUE(dots[0].isNull());
    EXPECT_EQ(dots[1]["metadata"], JSON::parse(R"({"windowId": 3401, "app": "com.google.Chrome"})"));
    EXPECT_EQ(dots[1]["message"].stringValue(), "createDot");
    EXPECT_EQ(dots[1]["type"].stringValue(), "zidozeriv");
    EXPECT_FALSE(dots[1]["app"].exists());
    EXPECT_EQ(dots[2]["metadata"], JSON::parse(R"({"selection": "abc"})"));
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "BrowserDotAdapter: RECEIVED MESSAGE updateDot for highlight"));
}
