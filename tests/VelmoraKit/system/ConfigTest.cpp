#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"
#include "support/TempDir.h"

namespace config_test {

using velmora::Config;
using velmora::Log;
using velmora::Telemetry;
using velmora::YamlNode;
using velmora::platform::Bundle;
using velmora::test::TempDir;

namespace {

const std::string loadError = "config: unable to load from config.yaml";

double errorCount(std::optional<std::string> tag) {
    const auto table = velmora::telemetry::Counters::shared().snapshot();
    const auto found =
        table.find({velmora::telemetry::CounterType::sum, Telemetry::Counter::error, std::move(tag)});
    return found == table.end() ? 0.0 : found->second;
}

// Runs `work` on another thread and fails (ending the process, which a hang
// would otherwise keep alive) when it does not come back in generous time.
template <class F> auto finishesInTime(F work) {
    auto result = std::async(std::launch::async, std::move(work));
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "deadlocked";
        std::_Exit(1);
    }
    return result.get();
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bundle::setResourcesDirectory(resources.path());
        Config::resetForTesting();
    }
    void TearDown() override {
        Bundle::setResourcesDirectory(std::nullopt);
        Config::resetForTesting();
    }
    void write(const std::string& text) { resources.write("config.yaml", text); }

    TempDir resources;
};

} // namespace

TEST_F(ConfigTest, NumbersAcceptIntegersAndRealsButNotQuotedDigits) {
    write("int: 15\nreal: 2.5\nquoted: '15'\ndquoted: \"15\"\nhex: 0x10\nexp: 1e3\nword: fifteen\nbool: true\n");
    const struct {
        const char* key;
        std::optional<double> value;
    } cases[] = {
        {"int", 15.0}, {"real", 2.5},       {"quoted", std::nullopt}, {"dquoted", std::nullopt}, {"hex", 16.0},
        {"exp", 1000.0}, {"word", std::nullopt}, {"bool", std::nullopt}, {"missing", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Config::number(Config::lookup(c.key)), c.value) << c.key;
    // The reader supplies the default.
    EXPECT_EQ(Config::number(Config::lookup("quoted")).value_or(10.0), 10.0);
}

TEST_F(ConfigTest, NodeKindsAndTexts) {
    write("plain: debug\nquoted: '007'\nempty: ''\nnothing:\ntilde: ~\nyes: true\nlist: [a, 1]\n"
          "explicit: !!str 12\nneg: -3\n");
    EXPECT_EQ(Config::lookup("plain").text(), "debug");
    EXPECT_EQ(Config::lookup("quoted").text(), "007");
    EXPECT_EQ(Config::lookup("quoted").integer(), std::nullopt);
    EXPECT_EQ(Config::lookup("empty").text(), "");
    EXPECT_TRUE(Config::lookup("nothing").isNull());
    EXPECT_TRUE(Config::lookup("tilde").isNull());
    EXPECT_EQ(Config::lookup("yes").boolean(), true);
    EXPECT_EQ(Config::lookup("yes").text(), std::nullopt);
    EXPECT_EQ(Config::lookup("explicit").text(), "12");
    EXPECT_EQ(Config::lookup("neg").integer(), -3);
    const auto list = Config::lookup("list").items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text(), "a");
    EXPECT_EQ(list[1].integer(), 1);
}

TEST_F(ConfigTest, LookupsChainSafelyThroughNull) {
    write("logging:\n  level: INFO\n  path: 12\nscalar: text\n");
    EXPECT_EQ(Config::lookup("logging")["level"].text(), "INFO");
    // Of another kind than text: absent for a text reader.
    EXPECT_EQ(Config::lookup("logging")["path"].text(), std::nullopt);
    EXPECT_TRUE(Config::lookup("absent").isNull());
    EXPECT_TRUE(Config::lookup("absent")["deeper"]["still"].isNull());
    EXPECT_TRUE(Config::lookup("scalar")["key"].isNull());
    EXPECT_TRUE(Config::lookup("logging")["level"]["x"].isNull());
}

TEST_F(ConfigTest, StacksAreTheKeysOtherThanDefaultAndAuth0) {
    write("stacks:\n  default: prod\n  auth0:\n    client_id: shared\n  prod:\n    api: https://p\n    approot: p\n"
          "  local:\n    api: http://l\n    approot: l\n");
    const auto stacks = Config::lookup("stacks");
    std::vector<std::string> names;
    for (const auto& key : stacks.keys()) {
        if (key != "default" && key != "auth0") names.push_back(key);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"prod", "local"}));
    EXPECT_EQ(stacks["default"].text(), "prod");
    EXPECT_EQ(stacks["auth0"]["client_id"].text(), "shared");
    EXPECT_TRUE(stacks["prod"]["auth0"].isNull());
}

// A failing load logs through the log, which counts through the telemetry
// counters; none of them may wait on another or come back around.
TEST_F(ConfigTest, BrokenFilesAreLoggedCountedAndRetriedWithoutDeadlock) {
    const struct {
        const char* name;
        std::function<void(TempDir&)> make;
    } cases[] = {
        {"missing", [](TempDir&) {}},
        {"unreadable", [](TempDir& d) { std::filesystem::create_directory(d / "config.yaml"); }},
        {"empty", [](TempDir& d) { d.write("config.yaml", ""); }},
        {"unparsable", [](TempDir& d) { d.write("config.yaml", "logging: [unclosed\n  level: : :\n"); }},
        {"not UTF-8", [](TempDir& d) { d.write("config.yaml", "logging:\n  name: \xff\xfe\n"); }},
        {"not a mapping", [](TempDir& d) { d.write("config.yaml", "- a\n- b\n"); }},
        {"alias to itself", [](TempDir& d) { d.write("config.yaml", "a: &x [*x]\nlogging:\n  level: warn\n"); }},
        {"mapping alias to itself", [](TempDir& d) { d.write("config.yaml", "logging: &x\n  level: *x\n"); }},
        {"too deep", [](TempDir& d) { d.write("config.yaml", "logging: " + std::string(500, '[') + std::string(500, ']') + "\n"); }},
    };
    double expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        Bundle::setResourcesDirectory(dir.path());
        Config::resetForTesting();
        EXPECT_TRUE(finishesInTime([] { return Config::lookup("logging"); }).isNull());
        EXPECT_TRUE(finishesInTime([] { return Config::lookup("logging")["level"]; }).isNull());
        expected += 2; // every lookup tries again and logs again
        EXPECT_EQ(errorCount(std::nullopt), expected);
        EXPECT_EQ(errorCount("VelmoraKit/Config.cpp"), expected);
        EXPECT_EQ(Log::recentMessages().back(), loadError);
    }
    // Once the file is there, the next lookup loads it.
    resources.write("config.yaml", "logging:\n  level: warn\n");
    Bundle::setResourcesDirectory(resources.path());
    EXPECT_EQ(Config::lookup("logging")["level"].text(), "warn");
    EXPECT_EQ(errorCount(std::nullopt), expected);
}

TEST_F(ConfigTest, ConfiguringTheLogWithoutConfigAndAStatsHookThatReadsConfig) {
    TempDir empty;
    Bundle::setResourcesDirectory(empty.path());
    // The telemetry service's hook reads the configuration and may log itself.
    int hookCalls = 0;
    velmora::telemetry::Counters::shared().setStatsHook([&] {
        ++hookCalls;
        if (Config::lookup("mixpanel")["token"].isNull()) Log::warn("statsHook", "no token");
    });
    EXPECT_TRUE(finishesInTime([] { return Config::lookup("stacks"); }).isNull());
    velmora::telemetry::Counters::shared().setStatsHook(nullptr);
    EXPECT_GE(hookCalls, 1);
    const auto recent = Log::recentMessages();
    ASSERT_GE(recent.size(), 2u);
    EXPECT_EQ(recent.front(), loadError);
    EXPECT_GE(errorCount(std::nullopt), 2.0);
}

TEST_F(ConfigTest, ConcurrentFirstLookupsAllSeeTheDocument) {
    write("server_retry_interval: 7\n");
    std::vector<std::future<std::optional<double>>> results;
    for (int i = 0; i < 8; ++i) {
        results.push_back(std::async(std::launch::async, [] {
            return Config::number(Config::lookup("server_retry_interval"));
        }));
    }
    for (auto& r : results) EXPECT_EQ(r.get(), 7.0);
    EXPECT_EQ(errorCount(std::nullopt), 0.0);
}

TEST(ShippedConfig, HoldsTheSettingsTheReadersExpect) {
    Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
    Config::resetForTesting();
    EXPECT_EQ(Config::lookup("logging")["level"].text(), "info");
    EXPECT_EQ(Config::lookup("logging")["name"].text(), "velmora");
    EXPECT_EQ(Config::lookup("stacks")["default"].text(), "local");
    EXPECT_EQ(Config::lookup("stacks")["local"]["api"].text(), "http://127.0.0.1:8765");
    EXPECT_EQ(Config::number(Config::lookup("server_retry_interval")), 10.0);
    EXPECT_EQ(Config::number(Config::lookup("maximum_upload_size")), 20.0);
    // The analytics client has a token, and sends to the local stack's analytics port.
    EXPECT_EQ(Config::lookup("mixpanel")["token"].text(), "velmora-local");
    EXPECT_EQ(Config::lookup("mixpanel")["api"].text(), "http://127.0.0.1:8767");
    Bundle::setResourcesDirectory(std::nullopt);
    Config::resetForTesting();
}

}  // namespace config_test
