#include <gtest/gtest.h>

#include "support/RecentLog.h"

#include <thread>

#include "Platform/Bundle.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Config.h"
#include "support/CloudTestSupport.h"
#include "support/TempDir.h"

namespace cloud_stacks_test {

using namespace velmora;
using namespace velmora::test;
using CloudError = Cloud::CloudError;

namespace {

// The whole recent message, key prefix included.
bool logged(std::string_view line) { return wasLogged(std::nullopt, line); }

class CloudConfigTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::Bundle::setResourcesDirectory(std::nullopt);
        Config::resetForTesting();
    }
    void useConfig(const std::string& yaml) {
        resources.write("config.yaml", yaml);
        platform::Bundle::setResourcesDirectory(resources.path());
        Config::resetForTesting();
    }
    TempDir resources;
};

const char* auth0Block = "    auth0:\n      client_id: c\n      success_url: s\n      api: a\n      domain: d\n";

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST_F(CloudConfigTest, SelectsTheAskedDefaultOrLocalStack) {
    const std::string local = std::string("  local:\n    api: http://127.0.0.1:1\n") + auth0Block;
    const std::string prod = std::string("  prod:\n    api: https://prod.example\n    approot: /srv/v\n") + auth0Block;
    const struct {
        std::string yaml;
        std::optional<std::string> asked;
        bool selected;
        std::optional<std::string> stack;
    } cases[] = {
        {"stacks:\n" + local + prod, std::nullopt, true, "local"},
        {"stacks:\n  default: prod\n" + local + prod, std::nullopt, true, "prod"},
        {"stacks:\n  default: 7\n" + local + prod, std::nullopt, true, "local"},
        {"stacks:\n" + local + prod, "prod", true, "prod"},
        {"stacks:\n" + local, "nowhere", false, std::nullopt},
        {"logging:\n  level: info\n", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml);
        useConfig(c.yaml);
        const auto before = Cloud::shared().activeStack();
        EXPECT_EQ(Cloud::shared().configure(c.asked), c.selected);
        EXPECT_EQ(Cloud::shared().activeStack(), c.selected ? c.stack : before);
        EXPECT_FALSE(Cloud::isServiceAvailable());
    }
    EXPECT_TRUE(logged("<stack> failed to set stack: nowhere not present in config"));
    EXPECT_TRUE(logged("config missing stacks"));
    EXPECT_TRUE(logged("<loadConfiguration> failed to set stack nil: couldn't load configuration"));
}

TEST_F(CloudConfigTest, StackFieldsApprootAndSharedIdentityProvider) {
    useConfig("stacks:\n"
              "  auth0:\n    client_id: shared\n    success_url: s\n    api: a\n    domain: d\n"
              "  local:\n    api: http://127.0.0.1:1\n"
              "  prod:\n    api: https://prod.example\n    approot: /srv/v\n" +
              std::string(auth0Block));
    EXPECT_EQ(Cloud::shared().api(), std::nullopt);
    ASSERT_TRUE(Cloud::shared().configure("prod"));
    const auto apis = Cloud::shared().apis();
    ASSERT_EQ(apis.size(), 2u);
    EXPECT_EQ(apis.at("local").approot, "local");
    EXPECT_EQ(apis.at("local").auth0.clientId, "shared");
    EXPECT_EQ(apis.at("prod").auth0, (Cloud::Auth0Config{"c", "d", "a", "s"}));
    EXPECT_EQ(Cloud::shared().api(), "https://prod.example");
    EXPECT_EQ(Cloud::shared().approot(), "/srv/v");
    EXPECT_EQ(Cloud::shared().auth0()->domain, "d");
}

TEST_F(CloudConfigTest, ABrokenStackFailsTheLoadAndKeepsTheOnesBefore) {
    const struct {
        std::string stack;
        std::string message;
    } cases[] = {
        {"    approot: x\n" + std::string(auth0Block), "stack broken missing api"},
        {"    api: https://b\n", "stack broken missing auth0"},
        {"    api: https://b\n    auth0:\n      success_url: s\n      api: a\n      domain: d\n", "stack broken missing auth0/client_id"},
        {"    api: https://b\n    auth0:\n      client_id: c\n      api: a\n      domain: d\n", "stack broken missing auth0/success_url stack"},
        {"    api: https://b\n    auth0:\n      client_id: c\n      success_url: s\n      domain: d\n", "stack broken missing auth0/api"},
        {"    api: https://b\n    auth0:\n      client_id: c\n      success_url: s\n      api: a\n", "stack broken missing auth0/domain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        useConfig("stacks:\n  good:\n    api: https://good\n" + std::string(auth0Block) + "  broken:\n" + c.stack);
        EXPECT_FALSE(Cloud::shared().configure("good"));
        EXPECT_TRUE(logged(c.message));
        EXPECT_TRUE(Cloud::shared().apis().contains("good"));
    }
}

TEST_F(CloudConfigTest, RetryIntervalReadsNumbersOnly) {
    // The interval is read once per process; each case runs in a child of its own.
    for (const auto& [yaml, seconds] : std::vector<std::pair<std::string, double>>{
             {"server_retry_interval: 30\n", 30.0}, {"server_retry_interval: 2.5\n", 2.5},
             {"server_retry_interval: \"15\"\n", 10.0}, {"logging: {}\n", 10.0}}) {
        useConfig(yaml);
        EXPECT_EQ(Config::number(Config::lookup("server_retry_interval")).value_or(10.0), seconds) << yaml;
    }
    useConfig("server_retry_interval: 2.5\n");
    EXPECT_EQ(Cloud::shared().serverRetryInterval(), 2.5);
}

TEST(CloudAvailabilityTest, SignInMarksAvailableAndSaysHelloSignOutMarksGone) {
    CloudEnvironment env;
    env.backend.on("POST", "/v1/telemetry/hello", FakeBackend::Reply::json(200, "{}"));
    EXPECT_FALSE(Cloud::isServiceAvailable());
    EXPECT_FALSE(Cloud::shared().serviceInitialized.load()->value());
    env.auth->signIn("tok");
    EXPECT_TRUE(Cloud::isServiceAvailable()); // before any answer
    EXPECT_TRUE(Cloud::shared().serviceInitialized.load()->value());
    ASSERT_TRUE(env.backend.waitForRequests(1));
    const auto hello = env.backend.requests("/v1/telemetry/hello").at(0);
    EXPECT_EQ(hello.method, "POST");
    EXPECT_EQ(hello.header("Authorization"), "Bearer tok");
    const JSON body = JSON::parse(hello.body);
    EXPECT_FALSE(body["device"].stringValue().empty());
    EXPECT_EQ(body["platform"].type(), JSON::Type::dictionary);
    EXPECT_TRUE(body["platform"]["hostname"].exists());
    EXPECT_NE(body["client"].stringValue().find(" build "), std::string::npos);

    env.auth->signOutNow();
    EXPECT_FALSE(Cloud::isServiceAvailable());
    EXPECT_TRUE(logged("service GONE"));
    EXPECT_TRUE(Cloud::shared().serviceInitialized.load()->value());
}

// A hello with no answer at all marks the backend gone and the probe starts;
// one the backend answers, even with an error, leaves it available.
TEST(CloudAvailabilityTest, AHelloWithoutAnyAnswerMarksTheBackendGone) {
    CloudEnvironment env("server_retry_interval: 0.2\n");
    env.backend.on("POST", "/v1/telemetry/hello", FakeBackend::Reply::json(500, "{}"));
    env.backend.on("GET", "/ping", FakeBackend::Reply::json(200, "{}"));
    Cloud::shared().start();
    env.auth->signIn();
    ASSERT_TRUE(env.backend.waitForRequests(1));
    ASSERT_TRUE(waitUntil([] { return logged("<sayHelloFailed> Failed to send hello command CloudError: HTTP 500"); }));
    EXPECT_TRUE(Cloud::isServiceAvailable());
    EXPECT_EQ(env.backend.requests("/ping").size(), 0u);

    env.auth->signOutNow();
    env.backend.on("POST", "/v1/telemetry/hello", FakeBackend::Reply::dropped());
    env.backend.on("GET", "/ping", FakeBackend::Reply::dropped());
    env.auth->signIn();
    ASSERT_TRUE(waitUntil([] { return !Cloud::isServiceAvailable(); }));
    ASSERT_TRUE(waitUntil([&] { return env.backend.requests("/ping").size() >= 1; }));
    env.backend.on("GET", "/ping", FakeBackend::Reply::json(200, "{}"));
    ASSERT_TRUE(waitUntil([] { return Cloud::isServiceAvailable(); }));
    EXPECT_TRUE(logged("ping successful"));
}

TEST(CloudAvailabilityTest, MarkingGoneTwiceLogsOnce) {
    CloudEnvironment env;
    env.auth->signIn();
    Cloud::shared().markServiceGone();
    Cloud::shared().markServiceGone();
    int lines = 0;
    for (const auto& m : test::loggedMessages()) lines += m == "service GONE";
    EXPECT_EQ(lines, 1);
}

TEST(CloudAvailabilityTest, OneProbeChainWhateverTheNumberOfStartsThenStopsWhenPingAnswers) {
    CloudEnvironment env("server_retry_interval: 0.2\n");
    env.backend.on("GET", "/ping", FakeBackend::Reply::dropped());
    env.auth->signIn();
    Cloud::shared().markServiceGone();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        Cloud::shared().start();
        Cloud::shared().configure("local");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const auto probes = env.backend.requests("/ping").size();
    EXPECT_GE(probes, 2u);
    // One chain: about one probe per interval (plus the immediate ones), not five times that.
    EXPECT_LE(static_cast<double>(probes), elapsed / 0.2 + 3.0);
    EXPECT_FALSE(Cloud::isServiceAvailable());

    env.backend.on("GET", "/ping", FakeBackend::Reply::json(503, "{}")); // any HTTP answer will do
    ASSERT_TRUE(waitUntil([] { return Cloud::isServiceAvailable(); }));
    EXPECT_TRUE(logged("ping successful"));
    const auto settled = env.backend.requests("/ping").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(env.backend.requests("/ping").size(), settled);
}

TEST(CloudAvailabilityTest, NoProbeWhileSignedOut) {
    CloudEnvironment env("server_retry_interval: 0.1\n");
    Cloud::shared().start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(env.backend.requests("/ping").size(), 0u);
    EXPECT_TRUE(logged("service availability: true -> false"));
}

TEST(CloudAvailabilityTest, ChangingStackWhileSignedInSignsOut) {
    CloudEnvironment env;
    env.resources.write("config.yaml", env.configText + "  other:\n    api: " + env.backend.baseUrl().toStdString() + "\n");
    Config::resetForTesting();
    env.auth->signIn();
    ASSERT_TRUE(Cloud::shared().configure("local"));
    EXPECT_EQ(env.auth->signOutRequests(), 0);
    ASSERT_TRUE(Cloud::shared().configure("other"));
    EXPECT_EQ(env.auth->signOutRequests(), 1);
}

TEST(CloudCallsTest, TelemetryUploadNeedsTheServiceAndSendsEventsInOrder) {
    CloudEnvironment env;
    env.backend.on("POST", "/v1/telemetry/events", FakeBackend::Reply::json(200, R"({"ok":true})"));
    const std::vector<JSON> events{JSON::parse(R"({"command":"a"})"), JSON::parse(R"({"command":"b"})")};
    auto gone = offMain([&] { return Cloud::uploadTelemetryEvents(events); });
    EXPECT_EQ(gone.error(), CloudError::serviceGone());
    EXPECT_EQ(env.backend.requestCount(), 0u);

    env.auth->signIn();
    auto sent = offMain([&] { return Cloud::uploadTelemetryEvents(events); });
    ASSERT_TRUE(sent);
    const auto uploads = env.backend.requests("/v1/telemetry/events");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(JSON::parse(uploads[0].body), JSON::parse(R"({"events":[{"command":"a"},{"command":"b"}]})"));
}

TEST(CloudCallsTest, RegisterUser) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("POST", "/v1/register", std::vector{FakeBackend::Reply::json(200, "{}"), FakeBackend::Reply::json(409, "{}")});
    auto anonymous = offMain([] { return Cloud::shared().registerUser(std::nullopt, "A", std::nullopt, "dev", std::nullopt); });
    ASSERT_FALSE(anonymous);
    EXPECT_TRUE(std::holds_alternative<VelmoraError>(anonymous.error()));
    EXPECT_TRUE(logged("registerUser: userId is null - user needs to authenticate first"));
    EXPECT_EQ(env.backend.requests("/v1/register").size(), 0u);

    auto ok = offMain([] { return Cloud::shared().registerUser("u1", "Ada", std::nullopt, "dev-1", std::nullopt); });
    EXPECT_TRUE(ok);
    const auto sent = env.backend.requests("/v1/register").at(0);
    EXPECT_EQ(JSON::parse(sent.body),
              JSON::parse(R"({"identity":"u1","first_name":"Ada","last_name":null,"device":"dev-1","id_token":null})"));
    auto conflict = offMain([] { return Cloud::shared().registerUser("u1", "Ada", "L", "dev-1", "idt"); });
    ASSERT_FALSE(conflict);
    EXPECT_EQ(std::get<CloudError>(conflict.error()), CloudError::httpError(409));
}

}  // namespace cloud_stacks_test
