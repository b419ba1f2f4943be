#include <gtest/gtest.h>

#include "Velmora/shell/MemoryMonitor.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using app::MemoryMonitor;

namespace {

TEST(MemoryMonitor, RestartsQuietlyOnlyAboveTheLimitWhileTheUserIsIdle) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> footprint;
        bool active;
        bool restarts;
        const char* logged;
    };
    const Case cases[] = {
        {"measurement fails", std::nullopt, false, false, "<failGetMemoryUsage> failed to get the memory usage"},
        {"at the limit", 1'500'000'000, false, false, "memory usage is 1500000000 bytes"},
        {"above, idle", 1'600'000'000, false, true, "<exceededMaximumMemoryUsage> 1600000000 exceeded memory usage of 1500000000 bytes"},
        {"above, active or recording", 1'600'000'000, true, false, "memory usage is 1600000000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int restarts = 0;
        std::optional<double> askedWindow;
        MemoryMonitor monitor({[&] { return c.footprint; },
                               [&](double seconds) {
                                   askedWindow = seconds;
                                   return c.active;
                               },
                               [&] { ++restarts; }});
        monitor.check();
        EXPECT_EQ(restarts, c.restarts ? 1 : 0);
        EXPECT_TRUE(loggedContaining(c.logged));
        if (c.footprint && *c.footprint > MemoryMonitor::limit) {
            EXPECT_EQ(askedWindow, 300.0);
        }
    }
}

TEST(MemoryMonitor, ChecksHourlyFromAnHourAfterItsCreation) {
    int measured = 0;
    MemoryMonitor monitor({[&] {
                               ++measured;
                               return std::optional<std::uint64_t>(1);
                           },
                           [](double) { return false; }, [] {}});
    EXPECT_EQ(monitor.timer().interval(), 3600 * 1000);
    EXPECT_TRUE(monitor.timer().isActive());
    EXPECT_FALSE(monitor.timer().isSingleShot());
    EXPECT_EQ(measured, 0);
    EXPECT_TRUE(MemoryMonitor::realSystem().footprint().value_or(0) > 0);
}

} // namespace
