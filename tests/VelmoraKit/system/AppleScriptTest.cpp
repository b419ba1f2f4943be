#include "VelmoraKit/system/AppleScript.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedAppleScriptRunner.h"
#include "support/RecentLog.h"

using velmora::AppleScript;
using velmora::platform::AppleScriptOutcome;
using velmora::platform::sim::SimulatedAppleScriptRunner;

namespace {

struct AppleScriptTest : ::testing::Test {
    std::shared_ptr<SimulatedAppleScriptRunner> runner = SimulatedAppleScriptRunner::install();
    void SetUp() override {
        runner->setOutcome("return \"hi\"", AppleScriptOutcome::success("hi"));
        runner->setOutcome("tell application \"Finder\" to activate", AppleScriptOutcome::success(std::nullopt));
        runner->setOutcome("\x01", AppleScriptOutcome::uncreatable());
    }
};

} // namespace

TEST_F(AppleScriptTest, OutcomesReachCallbackAndSyncResult) {
    struct Case {
        std::string script;
        AppleScript::Outcome expected;
    };
    const Case cases[] = {
        {"return \"hi\"", {true, "hi"}},
        {"tell application \"Finder\" to activate", {true, std::nullopt}}, // runs, result has no text
        {"this is not a script (", {false, std::nullopt}},                // compile error
        {"\x01", {false, std::nullopt}},                                  // cannot be created
    };
    for (const auto& c : cases) {
        std::optional<AppleScript::Outcome> called;
        std::thread::id callbackThread;
        AppleScript::execute(c.script, [&](bool ok, std::optional<std::string> text) {
            called = AppleScript::Outcome{ok, text};
            callbackThread = std::this_thread::get_id();
        });
        // The callback has run before execute returns.
        ASSERT_TRUE(called.has_value()) << c.script;
        EXPECT_EQ(*called, c.expected) << c.script;
        EXPECT_NE(callbackThread, std::this_thread::get_id());
        EXPECT_EQ(AppleScript::executeSync(c.script, 30), c.expected) << c.script;
    }
}

TEST_F(AppleScriptTest, FailuresAreLoggedWithOrWithoutKeys) {
    using velmora::test::loggedContaining;
    using velmora::test::wasLogged;
    AppleScript::execute("this is not a script (");
    EXPECT_TRUE(loggedContaining("error: {"));
    EXPECT_TRUE(loggedContaining("NSAppleScriptErrorNumber = \"-2741\";"));
    AppleScript::execute("\x01");
    EXPECT_TRUE(wasLogged(std::nullopt, "failed to create NSAppleScript"));
    AppleScript::executeSync("this is not a script (", 5);
    EXPECT_TRUE(loggedContaining("<failRunAppleScript> failed to run apple script: {"));
    AppleScript::executeSync("\x01", 5);
    EXPECT_TRUE(wasLogged("failCreateAppleScript", "failed to create NSAppleScript"));
}

TEST_F(AppleScriptTest, ExecuteWithoutCallbackStillRunsTheScript) {
    AppleScript::execute("return \"hi\"");
    AppleScript::execute("unknown");
    EXPECT_EQ(runner->scripts(), (std::vector<std::string>{"return \"hi\"", "unknown"}));
}

TEST_F(AppleScriptTest, ExecuteSyncGivesUpAfterItsTimeout) {
    std::atomic<bool> stopSeen{false};
    runner->setHandler([&](const std::string&, std::stop_token stop) -> std::optional<AppleScriptOutcome> {
        // A script that never ends on its own.
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopSeen = true;
        return AppleScriptOutcome::success("late");
    });
    EXPECT_EQ(AppleScript::executeSync("delay 1000", 1), (AppleScript::Outcome{false, std::nullopt}));
    for (int i = 0; i < 2000 && !stopSeen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(stopSeen.load());
}
