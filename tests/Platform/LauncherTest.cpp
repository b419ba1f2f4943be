#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Platform/LaunchArguments.h"
#include "Platform/Launcher.h"
#include "support/TempDir.h"

using velmora::platform::LaunchArguments;
using velmora::platform::Launcher;
using namespace std::chrono_literals;

namespace {

TEST(Launcher, StartsADetachedProgramWithItsArgumentsAsGiven) {
    velmora::test::TempDir dir;
    const auto marker = dir / "it ran; rm -rf x";
    // The argument list reaches the program unchanged: no shell reads it.
    ASSERT_TRUE(Launcher::shared()->startDetached("/usr/bin/touch", {marker.string()}));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(Launcher::shared()->startDetached("/nonexistent/program", {}));
}

TEST(LaunchArguments, ReadsThisProcessUnlessReplaced) {
    const auto args = LaunchArguments::current();
    ASSERT_FALSE(args.empty());
    EXPECT_TRUE(args.front().ends_with("PlatformTests")) << args.front();
    LaunchArguments::replace(std::vector<std::string>{"/opt/velmora/velmora", "quiet_start"});
    EXPECT_EQ(LaunchArguments::current(), (std::vector<std::string>{"/opt/velmora/velmora", "quiet_start"}));
    LaunchArguments::replace(std::nullopt);
    EXPECT_EQ(LaunchArguments::current(), args);
}

} // namespace
