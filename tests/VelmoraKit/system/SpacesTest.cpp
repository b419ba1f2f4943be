#include "VelmoraKit/system/Spaces.h"

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedWindowServer.h"

using velmora::Spaces;
using velmora::platform::WindowInfo;
using velmora::platform::sim::SimulatedWindowServer;

namespace {

struct SpacesTest : ::testing::Test {
    std::shared_ptr<SimulatedWindowServer> server = SimulatedWindowServer::install();
};

} // namespace

TEST_F(SpacesTest, ConnectionIsFetchedOnce) {
    EXPECT_EQ(Spaces::cgsConnectionMain(), SimulatedWindowServer::kConnection);
    Spaces::activeSpace();
    Spaces::otherSpaces();
    EXPECT_EQ(server->mainConnectionCalls(), 1);
}

TEST_F(SpacesTest, OtherSpacesKeepServerOrderAndLeaveOutTheActiveOne) {
    server->setSpaces({42, 7, 19, 3}, 19);
    EXPECT_EQ(Spaces::activeSpace(), 19);
    EXPECT_EQ(Spaces::otherSpaces(), (std::vector<std::int64_t>{42, 7, 3}));
    server->setActiveSpace(42);
    EXPECT_EQ(Spaces::activeSpace(), 42);
    EXPECT_EQ(Spaces::otherSpaces(), (std::vector<std::int64_t>{7, 19, 3}));

    server->setSpaces({5}, 5);
    EXPECT_TRUE(Spaces::otherSpaces().empty());
    server->setSpacesAvailable(false);
    EXPECT_TRUE(Spaces::otherSpaces().empty());
}

TEST_F(SpacesTest, SwitchDuringTheWalkLeavesOutTheNewActiveSpace) {
    server->setSpaces({1, 2, 3}, 1);
    // The user switches to Space 3 right after the listing was taken.
    int reads = 0;
    server->setActiveSpaceObserver([&] {
        if (++reads == 1) server->setActiveSpace(3);
    });
    // Space 1 is no longer active and Space 3 now is: the walk follows the switch.
    EXPECT_EQ(Spaces::otherSpaces(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(SpacesTest, WindowsInSpacesAsksForEveryOwnerWithFreshConnection) {
    server->setWindows({WindowInfo{.number = 10, .ownerPID = 100},
                        WindowInfo{.number = 11, .ownerPID = 200},
                        WindowInfo{.number = 12, .ownerPID = 300}});
    server->setWindowSpaces(10, {1});
    server->setWindowSpaces(11, {2});
    server->setWindowSpaces(12, {1, 2}); // shown on every Space
    EXPECT_EQ(Spaces::windowsInSpaces({2}), (std::vector<std::uint32_t>{11, 12}));
    EXPECT_EQ(Spaces::windowsInSpaces({1, 2}), (std::vector<std::uint32_t>{10, 11, 12}));
    EXPECT_TRUE(Spaces::windowsInSpaces({}).empty());

    const auto queries = server->windowsQueries();
    ASSERT_EQ(queries.size(), 3u);
    for (const auto& q : queries) {
        EXPECT_EQ(q.owner, 0);
        EXPECT_EQ(q.options, 2u);
        EXPECT_EQ(q.setTags, 0u);
        EXPECT_EQ(q.clearTags, 0u);
    }
    EXPECT_TRUE(queries[2].spaces.empty()); // an empty list goes to the server as is
    EXPECT_EQ(server->mainConnectionCalls(), 3);

    server->setSpacesAvailable(false);
    EXPECT_TRUE(Spaces::windowsInSpaces({1}).empty());
}
