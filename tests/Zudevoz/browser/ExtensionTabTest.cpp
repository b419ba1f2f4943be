#include <gtest/gtest.h>

#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Notifications.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "Zudevoz/capture/DOR.h"
#include "tests/Zudevoz/browser/ExtensionServerFixture.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::VelmoraNotifications;

namespace {

double latency(velmora::telemetry::CounterType type) {
    const auto table = velmora::telemetry::Counters::shared().snapshot();
    const auto it = table.find({type, velmora::Telemetry::Counter::dor_latency, std::string("browser_extension_capture")});
    return it == table.end() ? 0 : it->second;
}

class ExtensionTabTest : public ExtensionServerTest {
protected:
    void SetUp() override {
        ExtensionServerTest::SetUp();
        observer = VelmoraNotifications::observe(VelmoraNotifications::browserTabReceived, [this](const velmora::Notification& n) {
            if (const auto* wid = n.value<std::uint32_t>("wid")) received.push_back(*wid);
        });
    }
    void TearDown() override {
        VelmoraNotifications::remove(observer);
        ExtensionServerTest::TearDown();
    }
    JSON tab(std::initializer_list<std::pair<std::string_view, JSON>> extra = {}) {
        JSON body = fromFrontWindow({{"url", JSON("https://velmora.example.com/releases")},
                                     {"title", JSON("Release notes")},
                                     {"tabId", JSON("tab-7")},
                                     {"captureLatencyMs", JSON(250)}});
        for (const auto& [k, v] : extra) body.set({std::string(k)}, v);
        return body;
    }
    VelmoraNotifications::ObserverToken observer;
    std::vector<std::uint32_t> received;
};

} // namespace

TEST_F(ExtensionTabTest, ATabOfTheFrontBrowserBecomesTheFrontmostRecord) {
    const double sum = latency(velmora::telemetry::CounterType::sum_for_avg);
    const double count = latency(velmora::telemetry::CounterType::count);
    quint16 clientPort = 0;
    const auto answer = extension().post("/api/v1/tab", tab({{"favicon", JSON("https://velmora.example.com/icon.png")}}),
                                         [&](quint16 p) { clientPort = p; });
    ASSERT_EQ(answer.status, 202);
    auto dor = DORManager::frontmostDOR();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->type, DOR::DORType::web);
    EXPECT_EQ(dor->title, "Release notes");
    EXPECT_EQ(dor->deepLink(), QUrl("https://velmora.example.com/releases"));
    EXPECT_EQ(dor->application, "com.google.Chrome");
    EXPECT_EQ(dor->windowId, 3401u);
    EXPECT_EQ(dor->sensor, Sensor::web);
    EXPECT_FALSE(dor->data["url"].exists());
    EXPECT_FALSE(dor->data["title"].exists());
    EXPECT_EQ(dor->data["tabId"].stringValue(), "tab-7");
    EXPECT_EQ(dor->data["extensionId"].stringValue(), "ext-1");
    EXPECT_EQ(dor->data["favicon"].stringValue(), "https://velmora.example.com/icon.png");
    EXPECT_EQ(dor->data["remotePort"].intValue(), clientPort);
    EXPECT_EQ(received, std::vector<std::uint32_t>{3401u});
    // The browser is now the extension's.
    EXPECT_TRUE(BrowserRegister::contains("com.google.Chrome"));
    EXPECT_DOUBLE_EQ(latency(velmora::telemetry::CounterType::sum_for_avg), sum + 0.25);
    EXPECT_EQ(latency(velmora::telemetry::CounterType::count), count + 1);
}

TEST_F(ExtensionTabTest, ATabFromABrowserNoLongerInFrontIsDropped) {
    ASSERT_EQ(extension().post("/api/v1/tab", tab()).status, 202);
    const auto front = DORManager::frontmostDOR();
    // The front window keeps its title but another application is active now.
    ASSERT_TRUE(apply(R"({"event": "activate", "bundleIdentifier": "com.brave.Browser"})"));
    const double count = latency(velmora::telemetry::CounterType::count);
    const auto answer = extension().post("/api/v1/tab", tab({{"url", JSON("https://velmora.example.com/other")}}));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.json(), JSON::parse(R"({"error": "outOfOrderBrowserDOR",
        "errorCode": "received an out of order browser DOR for com.google.Chrome"})"));
    EXPECT_EQ(DORManager::frontmostDOR(), front);
    EXPECT_EQ(received.size(), 1u);
    // Counted all the same: the extension did the work.
    EXPECT_EQ(latency(velmora::telemetry::CounterType::count), count + 1);
}

TEST_F(ExtensionTabTest, TheReportNamesItsSensorContentAndItemType) {
    struct Case {
        std::initializer_list<std::pair<std::string_view, JSON>> fields;
        Sensor sensor;
        std::optional<DOR::ContentType> content;
        std::optional<DOR::ItemType> item;
    };
    const Case cases[] = {
        {{{"sensor", JSON("gmailWeb")}, {"contentType", JSON("thread")}, {"itemType", JSON("email")}},
         Sensor::gmailWeb, DOR::ContentType::thread, DOR::ItemType::email},
        {{{"sensor", JSON("unknown")}, {"contentType", JSON("article")}, {"itemType", JSON("app_message")}},
         Sensor::web, DOR::ContentType::article, DOR::ItemType::app_message},
        {{{"contentType", JSON("Thread")}, {"itemType", JSON(3)}}, Sensor::web, std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto body = tab(c.fields);
        body.set({"url"}, JSON("https://velmora.example.com/" + std::to_string(n++)));
        ASSERT_EQ(extension().post("/api/v1/tab", body).status, 202);
        const auto dor = DORManager::frontmostDOR();
        EXPECT_EQ(dor->sensor, c.sensor);
        EXPECT_EQ(dor->contentType, c.content);
        EXPECT_EQ(dor->itemType, c.item);
    }
}

TEST_F(ExtensionTabTest, ThreadMessagesAreNormalisedOnlyInThreads) {
    const JSON messages = JSON::parse(R"([{"from": {"is_me": "true"}, "received_date": "12345"},
                                          {"isDraft": "false", "received_date": "12345"}])");
    ASSERT_EQ(extension().post("/api/v1/tab", tab({{"contentType", JSON("thread")}, {"messages", messages}})).status, 202);
    EXPECT_EQ(DORManager::frontmostDOR()->data["messages"],
              JSON::parse(R"([{"from": {"is_me": true}, "received_date": 12345},
                              {"isDraft": "false", "is_draft": false, "received_date": "12345"}])"));
    ASSERT_EQ(extension().post("/api/v1/tab", tab({{"contentType", JSON("article")}, {"messages", messages},
                                                    {"url", JSON("https://velmora.example.com/article")}})).status, 202);
    EXPECT_EQ(DORManager::frontmostDOR()->data["messages"], messages);
}

TEST(ThreadMessageTest, TextsBecomeBooleansAndNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"from": {"is_me": "false"}, "time": {"received": "7"}})", R"({"from": {"is_me": false}, "time": {"received": 7}})"},
        {R"({"from": {"is_me": "yes"}})", R"({"from": {"is_me": "yes"}})"},
        {R"({"is_draft": "true", "received_date": "1"})", R"({"is_draft": true, "received_date": "1"})"},
        {R"({"isDraft": "TRUE", "received_date": 42})", R"({"isDraft": "TRUE", "received_date": 42})"},
        {R"({"received_date": "yesterday", "time": {"received": "42"}})", R"({"received_date": "yesterday", "time": {"received": 42}})"},
        {R"({"received_date": "-17"})", R"({"received_date": -17})"},
        {R"({"received_date": "12a", "time": {"received": " 5"}})", R"({"received_date": "12a", "time": {"received": " 5"}})"},
        {R"({"received_date": "", "time": {"received": "+9"}})", R"({"received_date": "", "time": {"received": 9}})"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TolvaneServer::normalizeThreadMessage(JSON::parse(in)), JSON::parse(out)) << in;
    }
}
