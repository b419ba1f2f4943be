#include <gtest/gtest.h>

#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "VelmoraKit/system/Spaces.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::platform::sim::SimulatedScenario;
using velmora::platform::sim::SimulatedWindowServer;

namespace {
std::shared_ptr<SimulatedWindowServer> server() {
    return std::dynamic_pointer_cast<SimulatedWindowServer>(velmora::platform::WindowServer::shared());
}

// Signs in: capture starts and scans; returns once the scan has finished,
// its closing moment capture included.
void startCapture(CaptureEnvironment& env) {
    env.signIn();
    Zudevoz::shared().waitUntilIdle();
    DORManager::waitUntilIdle();
}
} // namespace

TEST(BootstrapScanTest, EveryOrdinaryWindowOnScreenInEverySpaceGetsARecord) {
    CaptureEnvironment env{std::nullopt, false, true};
    ASSERT_TRUE(SimulatedScenario::shared().loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "spaces.json"));
    startCapture(env);

    // Mail's window, and Notes' window that lives in the other Space.
    EXPECT_TRUE(DORManager::idForWindow(3101u));
    EXPECT_TRUE(DORManager::idForWindow(3401u));
    // Above the ordinary layer, without a listed name, off screen, a dialog, a background-only process: none.
    for (std::uint32_t w : {3402u, 3403u, 3404u, 3405u, 3501u}) EXPECT_FALSE(DORManager::idForWindow(w)) << w;
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "app com.example.agent prohibited from activation"));
    // No record became frontmost.
    EXPECT_FALSE(DORManager::frontmostDOR());

    // The other Space's window visited the active one for the enumeration only.
    const auto moves = server()->spaceMoves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], (SimulatedWindowServer::SpaceMove{true, {3401}, {1}}));
    EXPECT_EQ(moves[1], (SimulatedWindowServer::SpaceMove{false, {3401}, {1}}));
    EXPECT_EQ(velmora::Spaces::windowsInSpaces({1}).size(), 6u);

}

TEST(BootstrapScanTest, ASingleSpaceAndAnEmptyDesktopStillEndWithAMoment) {
    CaptureEnvironment env{std::nullopt, false, true};
    ASSERT_TRUE(SimulatedScenario::shared().load(QJsonObject{}));
    startCapture(env);
    const auto moves = server()->spaceMoves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_TRUE(moves[0].windows.empty());
}
