#include <gtest/gtest.h>

#include "Platform/sim/SimulatedClock.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "support/MainQueue.h"

using namespace velmora;
using velmora::platform::sim::SimulatedClock;

namespace {

struct ClockTimerTest : ::testing::Test {
    std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
    void SetUp() override {
        platform::Clock::install(clock);
        clock->freeze();
    }
    void TearDown() override {
        test::drainMainQueue();
        platform::Clock::install(nullptr);
    }
};

} // namespace

TEST_F(ClockTimerTest, BlocksRunOnTheirQueueWhileTheTimerIsValid) {
    int ticks = 0;
    auto timer = ClockTimer::scheduled(1.0, true, DispatchQueue::main(), [&] { ++ticks; });
    EXPECT_EQ(clockNow(), clock->now());
    clock->advance(3);
    EXPECT_EQ(ticks, 0); // handed to the main queue, not run on the clock's thread
    test::drainMainQueue();
    EXPECT_EQ(ticks, 3);

    // Invalidated after the clock fired but before the block's turn: it does not run.
    clock->advance(1);
    timer.invalidate();
    test::drainMainQueue();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isValid());
}

TEST_F(ClockTimerTest, AOneOffTimerIsSpentAfterItsBlockAndDestructionCancels) {
    int once = 0, dropped = 0, detached = 0;
    auto timer = ClockTimer::scheduled(3.0, false, DispatchQueue::main(), [&] { ++once; });
    {
        auto gone = ClockTimer::scheduled(1.0, false, DispatchQueue::main(), [&] { ++dropped; });
    }
    ClockTimer::after(2.0, DispatchQueue::main(), [&] { ++detached; });
    clock->advance(2.9);
    test::drainMainQueue();
    EXPECT_TRUE(timer.isValid());
    EXPECT_EQ(detached, 1);
    clock->advance(0.1);
    test::drainMainQueue();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(timer.isValid());

    // Moving a timer keeps it; assigning over one invalidates the old.
    int replaced = 0;
    ClockTimer held = ClockTimer::scheduled(1.0, false, DispatchQueue::main(), [&] { ++replaced; });
    held = ClockTimer::scheduled(5.0, false, DispatchQueue::main(), [&] { replaced += 10; });
    clock->advance(5);
    test::drainMainQueue();
    EXPECT_EQ(replaced, 10);
}
