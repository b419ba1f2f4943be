#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Zudevoz/capture/DORCaptureBlocklist.h"
#include "Zudevoz/capture/DORRetry.h"
#include "support/RecentLog.h"

using namespace zudevoz;

namespace {
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}
} // namespace

TEST(DORRetryTest, RunsAfterGrowingDelaysOneAtATimeThenGivesUp) {
    velmora::DispatchQueue queue(".retry-test");
    auto retry = DORRetry::make("com.apple.mail", queue);
    std::atomic<int> runs{0};
    std::vector<double> delays;
    for (int attempt = 0; attempt < 3; ++attempt) {
        retry->schedule([&] { ++runs; });
        retry->schedule([&] { runs += 100; }); // dropped: a run is pending
        ASSERT_TRUE(retry->isPending());
        delays.push_back(*retry->delay());
        ASSERT_TRUE(waitFor([&] { return runs.load() == attempt + 1; })) << attempt;
        ASSERT_TRUE(waitFor([&] { return !retry->isPending(); }));
    }
    EXPECT_EQ(delays, (std::vector<double>{1, 2, 5}));
    retry->schedule([&] { ++runs; });
    EXPECT_FALSE(retry->isPending());
    EXPECT_FALSE(retry->delay());
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "Abandonnig retry - limit reached"));
    EXPECT_EQ(runs.load(), 3);
}

TEST(DORRetryTest, ACancelledRunNeverHappens) {
    velmora::DispatchQueue queue(".retry-test");
    std::atomic<int> runs{0};
    {
        auto retry = DORRetry::make("com.a", queue);
        retry->schedule([&] { ++runs; });
        retry->cancel();
    }
    auto other = DORRetry::make("com.b", queue);
    other->schedule([&] { runs += 10; });
    ASSERT_TRUE(waitFor([&] { return runs.load() == 10; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runs.load(), 10);
}

TEST(DORCaptureBlocklistTest, ExactIdentifiersInAndOut) {
    EXPECT_FALSE(DORCaptureBlocklist::blocklisted("com.google.Chrome"));
    DORCaptureBlocklist::blocklist("com.google.Chrome");
    DORCaptureBlocklist::blocklist("com.google.Chrome");
    EXPECT_TRUE(DORCaptureBlocklist::blocklisted("com.google.Chrome"));
    EXPECT_FALSE(DORCaptureBlocklist::blocklisted("com.google.chrome"));
    DORCaptureBlocklist::allowlist("com.google.Chrome");
    DORCaptureBlocklist::allowlist("com.never.added");
    EXPECT_FALSE(DORCaptureBlocklist::blocklisted("com.google.Chrome"));
}
