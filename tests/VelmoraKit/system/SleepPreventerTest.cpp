#include "VelmoraKit/system/SleepPreventer.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedPowerAssertions.h"
#include "VelmoraKit/core/Log.h"

using velmora::Log;
using velmora::SleepPreventer;
using velmora::platform::sim::SimulatedPowerAssertions;

namespace {

struct SleepPreventerTest : ::testing::Test {
    std::shared_ptr<SimulatedPowerAssertions> power = SimulatedPowerAssertions::install();
};

} // namespace

TEST_F(SleepPreventerTest, HoldsAtMostOneAssertionNamedByTheFirstReason) {
    SleepPreventer::enablePreventingSleep("Preventing sleep during transcription");
    SleepPreventer::enablePreventingSleep("second");
    auto held = power->held();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].type, "NoDisplaySleepAssertion");
    EXPECT_EQ(held[0].level, 255u);
    EXPECT_EQ(held[0].name, "Preventing sleep during transcription");
    EXPECT_EQ(Log::recentMessages(), std::vector<std::string>{"preventing sleep for Preventing sleep during transcription"});

    SleepPreventer::disablePreventingSleep();
    EXPECT_TRUE(power->held().empty());
    EXPECT_EQ(Log::recentMessages().back(), "allowing sleep");

    SleepPreventer::enablePreventingSleep("again");
    held = power->held();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].name, "again");
    EXPECT_EQ(power->createdCount(), 2);
}

TEST_F(SleepPreventerTest, DisableWithoutEnableDoesNothing) {
    SleepPreventer::disablePreventingSleep();
    EXPECT_TRUE(Log::recentMessages().empty());
}

TEST_F(SleepPreventerTest, FailedCreationLeavesStateOffSoTheNextEnableRetries) {
    power->setFailing(true);
    SleepPreventer::enablePreventingSleep("first");
    SleepPreventer::disablePreventingSleep(); // nothing held: no release, no line
    EXPECT_EQ(Log::recentMessages().back(), "preventing sleep for first");
    power->setFailing(false);
    SleepPreventer::enablePreventingSleep("second");
    ASSERT_EQ(power->held().size(), 1u);
    EXPECT_EQ(power->held()[0].name, "second");
}

TEST_F(SleepPreventerTest, RacingEnablesCreateOneAssertion) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i] {
            for (int k = 0; k < 50; ++k) SleepPreventer::enablePreventingSleep("t" + std::to_string(i));
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(power->createdCount(), 1);
    SleepPreventer::disablePreventingSleep();
    EXPECT_TRUE(power->held().empty());
}
