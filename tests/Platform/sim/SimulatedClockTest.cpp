#include <gtest/gtest.h>

#include <QJsonDocument>
#include <atomic>
#include <vector>

#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedScenario.h"

using namespace velmora::platform;
using namespace velmora::platform::sim;

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

QDateTime at(const char* iso) { return QDateTime::fromString(iso, Qt::ISODate); }

struct SimulatedClockTest : ::testing::Test {
    std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
    void SetUp() override {
        Clock::install(clock);
        clock->freeze();
        clock->set(at("2024-03-05T15:07:00Z"));
    }
    void TearDown() override { Clock::install(nullptr); }
};

} // namespace

TEST_F(SimulatedClockTest, AFrozenClockMovesOnlyWhenToldAndFiresDueTimersInDeadlineOrder) {
    std::vector<std::pair<std::string, qint64>> fired; // name, the clock's time at the call
    auto note = [&](std::string name) {
        return [&, name] { fired.emplace_back(name, clock->now().toSecsSinceEpoch() - at("2024-03-05T15:07:00Z").toSecsSinceEpoch()); };
    };
    auto tick = clock->schedule(1.0, true, note("tick"));
    auto late = clock->schedule(2.5, false, note("late"));
    auto cancelled = clock->schedule(2.0, false, note("cancelled"));
    cancelled->cancel();

    EXPECT_EQ(clock->now(), at("2024-03-05T15:07:00Z"));
    EXPECT_TRUE(fired.empty());
    clock->advance(3);
    const std::vector<std::pair<std::string, qint64>> expected{{"tick", 1}, {"tick", 2}, {"late", 2}, {"tick", 3}};
    // The one-off fires at 2.5 s, which whole seconds show as 2.
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock->now(), at("2024-03-05T15:07:03Z"));
    EXPECT_FALSE(late->isValid());
    EXPECT_TRUE(tick->isValid());
    EXPECT_FALSE(cancelled->isValid());

    tick->cancel();
    fired.clear();
    clock->advance(10);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

TEST_F(SimulatedClockTest, SettingTheClockBackKeepsWhatEachTimerHadLeftToWait) {
    int calls = 0;
    auto timer = clock->schedule(10, false, [&] { ++calls; });
    clock->advance(4);
    clock->set(at("2024-03-05T14:00:00Z"));
    clock->advance(5);
    EXPECT_EQ(calls, 0);
    clock->advance(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(SimulatedClockTest, ARunningClockFollowsTheMachineAndFiresOnItsOwnThread) {
    clock->resume();
    EXPECT_FALSE(clock->isFrozen());
    std::atomic<int> calls{0};
    auto timer = clock->schedule(0.001, false, [&] { ++calls; });
    // Waits on the condition, not a fixed time.
    for (int i = 0; i < 2000 && calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(calls.load(), 1);
    const auto before = clock->now();
    clock->advance(3600);
    EXPECT_GE(before.secsTo(clock->now()), 3600);
}

TEST_F(SimulatedClockTest, TheControlChannelAndScenariosSetFreezeAndAdvanceIt) {
    clock->resume();
    int calls = 0;
    auto timer = clock->schedule(60, false, [&] { ++calls; });
    auto answer = SimulatedControlChannel::handle(
        json(R"({"event": "clock", "frozen": true, "set": "2024-03-05T15:07:00-08:00", "advance": 130})"));
    EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
    EXPECT_TRUE(clock->isFrozen());
    EXPECT_EQ(clock->now(), at("2024-03-05T23:09:10Z"));

    ASSERT_TRUE(SimulatedScenario::shared().load(json(R"({"clock": {"set": "2025-01-01T00:00:00Z"}})")));
    EXPECT_EQ(clock->now(), at("2025-01-01T00:00:00Z"));

    const char* refused[] = {
        R"({"event": "clock", "set": "soon"})",
        R"({"event": "clock", "advance": -1})",
        R"({"event": "clock", "advance": "1"})",
        R"({"event": "clock", "frozen": "yes"})",
    };
    for (const char* request : refused) {
        EXPECT_FALSE(SimulatedControlChannel::handle(json(request))["ok"].toBool()) << request;
    }
    EXPECT_EQ(clock->now(), at("2025-01-01T00:00:00Z"));
    EXPECT_TRUE(SimulatedControlChannel::handle(json(R"({"event": "clock", "frozen": false})"))["ok"].toBool());
    EXPECT_FALSE(clock->isFrozen());
}
