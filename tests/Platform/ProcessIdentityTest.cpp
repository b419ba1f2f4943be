#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "Platform/Bundle.h"
#include "Platform/ProcessIdentity.h"
#include "support/TempDir.h"

using velmora::platform::Bundle;
using velmora::platform::ProcessIdentity;

TEST(ProcessIdentity, ReportsThisProcessAndDistinctThreads) {
    EXPECT_EQ(ProcessIdentity::pid(), ::getpid());
    EXPECT_FALSE(ProcessIdentity::processName().empty());
    const auto mine = ProcessIdentity::threadNumber();
    std::uint64_t other = 0;
    std::thread([&] { other = ProcessIdentity::threadNumber(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(mine, other);
    // The main thread's number is the process id on Linux.
    EXPECT_EQ(mine, static_cast<std::uint64_t>(::getpid()));
}

TEST(Bundle, ResourcesFolderCanBePointedElsewhereAndBack) {
    velmora::test::TempDir dir;
    Bundle::setResourcesDirectory(dir.path());
    EXPECT_EQ(Bundle::resourcesDirectory(), dir.path());
    Bundle::setResourcesDirectory(std::nullopt);
    EXPECT_NE(Bundle::resourcesDirectory(), dir.path());
    EXPECT_FALSE(Bundle::identifier().empty());
}
