#include <gtest/gtest.h>

#include "support/RecentLog.h"

#include <QRegularExpression>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Platform/sim/SimulatedKeychain.h"

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/System.h"
#include "support/CloudTestSupport.h"

namespace telemetry_service_test {

using namespace velmora;
using namespace velmora::test;
using Command = Telemetry::Command;
using MDKeys = Telemetry::MDKeys;

namespace {

// The whole recent message, key prefix included.
bool logged(std::string_view line) { return wasLogged(std::nullopt, line); }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Statistics ride along whenever a warning is counted; most tests look past them.
std::vector<JSON> uploadedEvents(const FakeBackend& backend, bool withStats = false) {
    std::vector<JSON> out;
    for (const auto& r : backend.requests("/v1/telemetry/events")) {
        for (const auto& e : JSON::parse(r.body)["events"].arrayValue()) {
            if (withStats || e["command"].stringValue() != "stats") out.push_back(e);
        }
    }
    return out;
}

std::size_t eventUploads(const FakeBackend& backend) {
    std::size_t n = 0;
    for (const auto& r : backend.requests("/v1/telemetry/events")) {
        for (const auto& e : JSON::parse(r.body)["events"].arrayValue()) {
            if (e["command"].stringValue() != "stats") {
                ++n;
                break;
            }
        }
    }
    return n;
}

// A signed-in user on a fake backend; telemetry created afterwards.
struct TelemetryEnv {
    explicit TelemetryEnv(const std::string& mixpanel = "mixpanel:\n  token: tk\n") : env(mixpanel) {
        env.backend.on("POST", "/v1/telemetry/events", FakeBackend::Reply::json(200, "{}"));
        env.backend.on("POST", "/v1/telemetry/hello", FakeBackend::Reply::json(200, "{}"));
    }
    void signIn() {
        env.auth->signIn();
        env.backend.waitForRequests(1); // the hello
    }
    CloudEnvironment env;
};

} // namespace

TEST(TelemetryServiceTest, FirstEventFlushesAtOnceThenTenAtATime) {
    TelemetryEnv t;
    t.signIn();
    Telemetry::record(Command::ssob_back_button_clicked, {{MDKeys::source, JSON("signin")}});
    ASSERT_TRUE(waitUntil([&] { return uploadedEvents(t.env.backend).size() == 1; }));
    const JSON first = uploadedEvents(t.env.backend)[0];
    EXPECT_EQ(first["command"].stringValue(), "ssob_back_button_clicked");
    EXPECT_EQ(first["data"]["source"].stringValue(), "signin");
    EXPECT_EQ(first["data"]["category"].stringValue(),
              telemetry::rawValue(telemetry::category(Command::ssob_back_button_clicked)));
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$")
                    .match(QString::fromStdString(first["data"]["captured_at"].stringValue()))
                    .hasMatch());

    for (int i = 0; i < 9; ++i) Telemetry::record(Command::login);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(uploadedEvents(t.env.backend).size(), 1u) << "nine wait for more";
    EXPECT_EQ(Telemetry::shared().bufferedEvents(), 9u);
    Telemetry::record(Command::login);
    ASSERT_TRUE(waitUntil([&] { return uploadedEvents(t.env.backend).size() == 11; }));
    EXPECT_EQ(eventUploads(t.env.backend), 2u);
}

TEST(TelemetryServiceTest, EventsWaitWhileTheBackendIsUnavailable) {
    TelemetryEnv t;
    Telemetry::recordV2(Command::login, {{MDKeys::source, Telemetry::MDValues::use_at_sign}});
    Telemetry::record(Command::login);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(t.env.backend.requests("/v1/telemetry/events").size(), 0u);
    t.signIn();
    Telemetry::record(Command::create_account);
    ASSERT_TRUE(waitUntil([&] { return uploadedEvents(t.env.backend).size() == 3; }));
    const auto events = uploadedEvents(t.env.backend);
    EXPECT_EQ(events[0]["data"]["source"].stringValue(), "use_@");
    EXPECT_EQ(events[2]["command"].stringValue(), "create_account");
}

TEST(TelemetryServiceTest, FailedFlushesRequeueButRefusedOnesAreDropped) {
    TelemetryEnv t;
    t.env.backend.on("POST", "/v1/telemetry/events",
                     std::vector{FakeBackend::Reply::json(500, "{}"), FakeBackend::Reply::json(400, "{}")});
    for (int i = 0; i < 3; ++i) Telemetry::record(Command::login);
    t.signIn();
    Telemetry::prepareForShutdown();
    ASSERT_TRUE(waitUntil([&] { return eventUploads(t.env.backend) >= 1; }));
    EXPECT_EQ(Telemetry::shared().bufferedEvents(), 3u);
    EXPECT_TRUE(logged("<flushEventsFailed> telemetry: flush() failed: CloudError: HTTP 500"));
    Telemetry::prepareForShutdown();
    ASSERT_TRUE(waitUntil([&] { return Telemetry::shared().bufferedEvents() == 0; }));
    EXPECT_EQ(Telemetry::shared().droppedEvents(), 3u);
    Telemetry::prepareForShutdown();
    EXPECT_EQ(eventUploads(t.env.backend), 2u) << "a refused batch is not sent again";
}

TEST(TelemetryServiceTest, TheBufferIsBoundedOldestFirst) {
    TelemetryEnv t;
    const std::size_t extra = 5;
    for (std::size_t i = 0; i < Telemetry::maxBufferedEvents + extra; ++i) Telemetry::record(Command::login);
    EXPECT_EQ(Telemetry::shared().bufferedEvents(), Telemetry::maxBufferedEvents);
    EXPECT_EQ(Telemetry::shared().droppedEvents(), extra);
    EXPECT_TRUE(logged("<telemetryBufferFull> telemetry: event buffer full, dropping the oldest events"));
}

TEST(TelemetryServiceTest, StatisticsNameTheirCountersAndAreSentAtMostHourly) {
    TelemetryEnv t;
    Telemetry::shared(); // the statistics decision is installed with the service
    Telemetry::bump(Telemetry::Counter::dor_latency, Telemetry::AggregationMethod::avg, std::nullopt, 0.5);
    Telemetry::bump(Telemetry::Counter::dor_latency, Telemetry::AggregationMethod::avg, std::nullopt, 1.5);
    Telemetry::bump(Telemetry::Counter::warn, Telemetry::AggregationMethod::sum, "x:a.b", 2.0);
    Telemetry::bump(Telemetry::Counter::logstream_lines, Telemetry::AggregationMethod::sum, std::nullopt, 3.0);
    EXPECT_EQ(uploadedEvents(t.env.backend, true).size(), 0u) << "nothing while unavailable";
    t.signIn();
    Telemetry::bump(Telemetry::Counter::zoom_inits, Telemetry::AggregationMethod::sum, std::nullopt, 1.0);
    ASSERT_TRUE(waitUntil([&] { return !uploadedEvents(t.env.backend, true).empty(); }));
    const JSON stats = uploadedEvents(t.env.backend, true)[0];
    EXPECT_EQ(stats["command"].stringValue(), "stats");
    const JSON counters = stats["data"]["counters"];
    EXPECT_EQ(counters["dor_latency:avg"].doubleValue(), 1.0);
    EXPECT_EQ(counters["dor_latency:count"].doubleValue(), 2.0);
    EXPECT_FALSE(counters["dor_latency:sum"].exists());
    EXPECT_EQ(counters["warn:x:a_b:sum"].doubleValue(), 2.0);
    EXPECT_EQ(counters["logstream_lines:sum"].doubleValue(), 3.0);
    EXPECT_EQ(counters["zoom_inits:sum"].doubleValue(), 1.0);
    for (const char* key : {"memory_used", "client_version", "instance_timestamp", "running_time_s", "since_last_flush_s"}) {
        EXPECT_TRUE(stats["data"][key].exists()) << key;
    }
    EXPECT_EQ(stats["data"]["category"].stringValue(), telemetry::rawValue(telemetry::category(Command::stats)));

    // Within the hour a new count is kept, not sent.
    Telemetry::bump(Telemetry::Counter::zoom_inits, Telemetry::AggregationMethod::sum, std::nullopt, 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int statsUploads = 0;
    for (const auto& e : uploadedEvents(t.env.backend, true)) statsUploads += e["command"].stringValue() == "stats";
    EXPECT_EQ(statsUploads, 2) << "the direct upload and the recorded copy, no third";
}

TEST(TelemetryServiceTest, AFailedStatisticsUploadGivesTheCountsBack) {
    TelemetryEnv t;
    t.env.backend.on("POST", "/v1/telemetry/events", FakeBackend::Reply::json(503, "{}"));
    Telemetry::shared();
    Telemetry::bump(Telemetry::Counter::zoom_mic_on, Telemetry::AggregationMethod::sum, std::nullopt, 2.0);
    t.signIn();
    Telemetry::prepareForShutdown();
    EXPECT_TRUE(logged("<flushStatsFailed> publishStats() failed: CloudError: HTTP 503"));
    Telemetry::bump(Telemetry::Counter::zoom_mic_on, Telemetry::AggregationMethod::sum, std::nullopt, 1.0);
    const auto table = telemetry::Counters::shared().snapshot();
    auto it = table.find(Telemetry::CounterKey{Telemetry::CounterType::sum, Telemetry::Counter::zoom_mic_on, std::nullopt});
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->second, 3.0);
}

TEST(TelemetryServiceTest, WithoutATokenEventsStillReachTheBufferAndPublisher) {
    TelemetryEnv t("mixpanel:\n  token: \"\"\n");
    std::vector<std::string> seen;
    auto subscription = Telemetry::eventsPublisher().sink([&](const Telemetry::Event& e) {
        seen.emplace_back(telemetry::rawValue(e.command));
        EXPECT_FALSE(e.data.contains("category"));
    });
    Telemetry::record(Command::paused, {{MDKeys::source, JSON(1)}});
    EXPECT_TRUE(logged("<mixpanelConfigMissing> missing mixpanel token in config"));
    EXPECT_TRUE(logged("mixpanel not initialized - missed event paused"));
    EXPECT_EQ(seen, std::vector<std::string>{"paused"});
    EXPECT_EQ(Telemetry::shared().bufferedEvents(), 1u);
    Telemetry::setIdentity("u1", "Ada", std::nullopt);
    EXPECT_TRUE(logged("<nullMixpanel> tried to set identity with null mixpanel instance"));
    EXPECT_GT(Telemetry::shared().lastCommandAt.load(), Telemetry::Clock::time_point::min());
}

TEST(TelemetryServiceTest, TheAnalyticsClientSendsEventsAndProfile) {
    FakeBackend analytics;
    analytics.on("POST", "/analytics/track", FakeBackend::Reply::json(200, "1"));
    analytics.on("POST", "/analytics/engage", FakeBackend::Reply::json(200, "1"));
    TelemetryEnv t("mixpanel:\n  token: tk\n  api: " + analytics.baseUrl().toStdString() + "/analytics\n");
    Telemetry::record(Command::resumed);
    Telemetry::setIdentity("u1", "Ada Lovelace", "ada@example.com");
    Telemetry::prepareForShutdown();
    ASSERT_TRUE(analytics.waitForRequests(2));
    const JSON track = JSON::parse(analytics.requests("/analytics/track").at(0).body);
    EXPECT_EQ(track[0]["event"].stringValue(), "resumed");
    EXPECT_EQ(track[0]["properties"]["token"].stringValue(), "tk");
    EXPECT_EQ(track[0]["properties"]["distinct_id"].stringValue(), System::deviceId());
    const JSON engage = JSON::parse(analytics.requests("/analytics/engage").at(0).body);
    EXPECT_EQ(engage[0]["$distinct_id"].stringValue(), "u1");
    EXPECT_EQ(engage[0]["$set"]["$name"].stringValue(), "Ada Lovelace");
    EXPECT_EQ(engage[1]["$set"]["$ios_app_release"].stringValue(), System::bundleShortVersionString());
}

// A keychain that notes which threads call it and holds calls from other
// threads until opened, as a slow secret store does.
class GatedKeychain final : public platform::Keychain {
public:
    std::expected<bool, Error> contains(const std::string& s, const std::string& a) override {
        pass();
        return inner_.contains(s, a);
    }
    std::expected<std::optional<std::string>, Error> readString(const std::string& s, const std::string& a) override {
        pass();
        return inner_.readString(s, a);
    }
    std::expected<void, Error> addOrReplace(const std::string& s, const std::string& a, const std::string& v,
                                            const ItemAttributes& at) override {
        pass();
        return inner_.addOrReplace(s, a, v, at);
    }
    std::expected<void, Error> remove(const std::string& s, const std::string& a) override {
        pass();
        return inner_.remove(s, a);
    }
    void open() {
        std::lock_guard guard(lock_);
        open_ = true;
        opened_.notify_all();
    }
    bool calledFrom(std::thread::id thread) {
        std::lock_guard guard(lock_);
        return std::find(callers_.begin(), callers_.end(), thread) != callers_.end();
    }

private:
    void pass() {
        std::unique_lock guard(lock_);
        callers_.push_back(std::this_thread::get_id());
        if (std::this_thread::get_id() != owner_) opened_.wait_for(guard, std::chrono::seconds(20), [this] { return open_; });
    }
    platform::sim::SimulatedKeychain inner_;
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex lock_;
    std::condition_variable opened_;
    std::vector<std::thread::id> callers_;
    bool open_ = false;
};

// The device id comes from the keychain, which may wait on the desktop's
// secret store: making the service (at start-up, on the GUI thread) never
// reads it there, and events recorded before it arrives are sent with it.
TEST(TelemetryServiceTest, TheDeviceIdIsReadOffTheCallersThreadAndReachesEarlierEvents) {
    FakeBackend analytics;
    analytics.on("POST", "/analytics/track", FakeBackend::Reply::json(200, "1"));
    analytics.on("POST", "/analytics/engage", FakeBackend::Reply::json(200, "1"));
    TelemetryEnv t("mixpanel:\n  token: tk\n  api: " + analytics.baseUrl().toStdString() + "/analytics\n");
    auto keychain = std::make_shared<GatedKeychain>();
    platform::Keychain::install(keychain);

    Telemetry::record(Command::resumed);
    EXPECT_FALSE(keychain->calledFrom(std::this_thread::get_id()));
    keychain->open();
    Telemetry::prepareForShutdown();
    ASSERT_TRUE(analytics.waitForRequests(1));
    const JSON track = JSON::parse(analytics.requests("/analytics/track").at(0).body);
    EXPECT_EQ(track[0]["event"].stringValue(), "resumed");
    EXPECT_EQ(track[0]["properties"]["distinct_id"].stringValue(), System::deviceId());
    EXPECT_FALSE(System::deviceId().empty());
    platform::Keychain::install(nullptr);
}

// The shutdown flush waits for the analytics answers: a batch that found no
// answer is back in the queue by the time it returns, and goes with the next.
TEST(TelemetryServiceTest, ShutdownWaitsForTheAnalyticsAnswers) {
    FakeBackend analytics;
    analytics.on("POST", "/analytics/track",
                 std::vector{FakeBackend::Reply::json(503, "0").after(300), FakeBackend::Reply::json(200, "1")});
    analytics.on("POST", "/analytics/engage", FakeBackend::Reply::json(200, "1"));
    TelemetryEnv t("mixpanel:\n  token: tk\n  api: " + analytics.baseUrl().toStdString() + "/analytics\n");
    Telemetry::record(Command::resumed);
    Telemetry::prepareForShutdown();
    EXPECT_EQ(analytics.requests("/analytics/track").size(), 1u);
    Telemetry::prepareForShutdown();
    ASSERT_TRUE(analytics.waitForRequests(2, std::chrono::seconds(3)));
    const auto tracks = analytics.requests("/analytics/track");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(JSON::parse(tracks[1].body)[0]["event"].stringValue(), "resumed");
}

TEST(TelemetryServiceTest, ShutdownReturnsWhenTheBackendHangs) {
    TelemetryEnv t;
    t.env.backend.on("POST", "/v1/telemetry/events", FakeBackend::Reply::json(200, "{}").after(15000));
    Telemetry::record(Command::login);
    t.signIn();
    const auto start = std::chrono::steady_clock::now();
    Telemetry::prepareForShutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(logged("<timeoutShutdown> timed out before flush finished"));
}

}  // namespace telemetry_service_test
