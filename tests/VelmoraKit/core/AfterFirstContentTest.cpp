#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "support/MainQueue.h"

using velmora::AfterFirstContent;
using velmora::DispatchQueue;
using velmora::test::drainMainQueue;
using namespace std::chrono_literals;

namespace {

class AfterFirstContentTest : public ::testing::Test {
protected:
    void TearDown() override { AfterFirstContent::resetForTesting(); }

    DispatchQueue queue{".AfterFirstContentTest"};
    std::mutex lock;
    std::vector<int> ran;
    void record(int n) {
        std::lock_guard g(lock);
        ran.push_back(n);
    }
    std::vector<int> ranSoFar() {
        queue.sync([] {});
        std::lock_guard g(lock);
        return ran;
    }
};

} // namespace

TEST_F(AfterFirstContentTest, AClosedGateHoldsWorkUntilOpenedThenRunsItInOrder) {
    AfterFirstContent::close(1h);
    EXPECT_FALSE(AfterFirstContent::isOpen());
    for (int n : {1, 2, 3}) AfterFirstContent::run(queue, [this, n] { record(n); });
    drainMainQueue();
    EXPECT_TRUE(ranSoFar().empty());

    AfterFirstContent::open();
    EXPECT_TRUE(AfterFirstContent::isOpen());
    EXPECT_EQ(ranSoFar(), (std::vector<int>{1, 2, 3}));
    // Open, it holds nothing back; opening again runs nothing twice.
    AfterFirstContent::run(queue, [this] { record(4); });
    AfterFirstContent::open();
    EXPECT_EQ(ranSoFar(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(AfterFirstContentTest, PatienceOpensTheGateButAnEarlierClosesTimerDoesNot) {
    AfterFirstContent::close(0ms);
    AfterFirstContent::run(queue, [this] { record(1); });
    ASSERT_TRUE(drainMainQueue([] { return AfterFirstContent::isOpen(); }));
    EXPECT_EQ(ranSoFar(), std::vector<int>{1});

    // Opened early, closed again for longer: the first close's timer opens nothing.
    AfterFirstContent::close(0ms);
    AfterFirstContent::open();
    AfterFirstContent::close(1h);
    AfterFirstContent::run(queue, [this] { record(2); });
    drainMainQueue();
    EXPECT_FALSE(AfterFirstContent::isOpen());
    EXPECT_EQ(ranSoFar(), std::vector<int>{1});
}
