#include <gtest/gtest.h>

#include "EventSensorTesting.h"
#include "Platform/sim/SimulatedClock.h"
#include "Zudevoz/events/Events.h"
#include "Zudevoz/sensors/AttentionSensor.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using Kind = Event::Name::Kind;

namespace {

class AttentionSensorTest : public ::testing::Test {
protected:
    void SetUp() override { AttentionSensor::shared().howLong = 0.15; }
    static void switchTo(std::optional<std::string> dorId, const char* app, const char* title) {
        Events::create({Kind::itemSwitch, std::move(dorId)}, Event::Sensor::dorManager,
                       JSON::makeDictionary({{"toApp", app}, {"toTitle", title}}));
        Events::waitUntilIdle();
    }
    // With the platform clock stopped, a switch to item "a" whose time to be
    // seen has started counting; the clock, to move on.
    static std::shared_ptr<velmora::platform::sim::SimulatedClock> switchToAWithTheClockStopped() {
        auto clock = velmora::platform::sim::SimulatedClock::current();
        clock->freeze();
        const auto timers = clock->pendingTimers();
        switchTo("a", "com.apple.Notes", "Plan");
        velmora::test::drainMainQueue([&] { return clock->pendingTimers() > timers; }, 5s);
        return clock;
    }

    CaptureEnvironment env;
    EventRecorder recorder;
};

} // namespace

TEST_F(AttentionSensorTest, TheItemStayedOnIsSeen) {
    switchTo("a", "com.apple.Notes", "Plan");
    const auto seen = awaitEvents(recorder, "seen", 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->dorId, "a");
    EXPECT_EQ(rawValue(seen[0]->sensor), "AttentionSensor");
    EXPECT_EQ(seen[0]->metadata.load()["app"].stringValue(), "com.apple.Notes");
    EXPECT_EQ(seen[0]->metadata.load()["title"].stringValue(), "Plan");
}

TEST_F(AttentionSensorTest, ASwitchBeforeTheTimeIsUpCancelsTheEarlierItem) {
    // B comes before A's time is up, however slowly the queues run.
    switchTo("a", "com.apple.Notes", "Plan");
    switchTo("b", "com.apple.Safari", "News");
    awaitEvents(recorder, "seen", 1);
    serveMainQueueFor(300ms);
    const auto seen = recorder.named("seen");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->dorId, "b");
}

TEST_F(AttentionSensorTest, NothingIsSeenWithoutARecordOrAnItemSwitch) {
    switchTo(std::nullopt, "com.apple.finder", "Desktop");
    serveMainQueueFor(400ms);
    EXPECT_TRUE(recorder.named("seen").empty());

    // A timer for an event the log never had: the last item switch is another one.
    AttentionSensor::waitForLinger(987654);
    serveMainQueueFor(400ms);
    EXPECT_TRUE(recorder.named("seen").empty());
}

TEST_F(AttentionSensorTest, ACheckThatFindsNoItemSwitchSaysSo) {
    if (Events::lastEventLike({Kind::itemSwitch})) GTEST_SKIP() << "the process's log already holds an item switch";
    AttentionSensor::waitForLinger(1);
    velmora::test::drainMainQueue([] { return velmora::test::wasLogged(std::nullopt, "couldn't find a itemSwitch; but the event triggered us?"); },
                                  5s);
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "couldn't find a itemSwitch; but the event triggered us?"));
    EXPECT_TRUE(recorder.named("seen").empty());
}

// The time stayed on is the platform clock's: real time passing without it
// raises nothing, the clock reaching it does.
TEST_F(AttentionSensorTest, TheTimeStayedOnIsThePlatformClocks) {
    auto clock = switchToAWithTheClockStopped();
    serveMainQueueFor(400ms);
    EXPECT_TRUE(recorder.named("seen").empty()) << "the clock has not moved";
    clock->advance(0.15);
    const auto seen = awaitEvents(recorder, "seen", 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->dorId, "a");
    clock->resume();
}

// Twenty events or more while the user stays on an item push its switch out
// of the events' short log; the item is still the last one switched to, and
// is seen.
TEST_F(AttentionSensorTest, AnItemStayedOnWhileManyEventsComeIsSeen) {
    auto clock = switchToAWithTheClockStopped();
    for (int i = 0; i < 45; ++i)
        Events::create({Kind::applicationSwitch}, Event::Sensor::windowSystem, JSON::makeDictionary({{"toApp", "com.apple.Notes"}}));
    Events::waitUntilIdle();
    ASSERT_FALSE(Events::lastEventLike({Kind::itemSwitch})) << "the switch is still in the log";
    clock->advance(0.15);
    const auto seen = awaitEvents(recorder, "seen", 1);
    clock->resume();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->dorId, "a");
    EXPECT_EQ(seen[0]->metadata.load()["title"].stringValue(), "Plan");
    EXPECT_FALSE(velmora::test::wasLogged(std::nullopt, "couldn't find a itemSwitch; but the event triggered us?"));
}
