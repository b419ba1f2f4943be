#include "Platform/WindowServer.h"

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedWindowServer.h"

using namespace velmora::platform;
using Option = WindowServer::ListOption;

namespace {

std::vector<WindowNumber> numbers(const std::optional<std::vector<WindowInfo>>& list) {
    std::vector<WindowNumber> out;
    if (list) {
        for (const auto& w : *list) out.push_back(w.number);
    }
    return out;
}

class SimulatedWindowServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = sim::SimulatedWindowServer::install();
        server->setWindows({
            {.number = 10, .ownerPID = 100, .layer = 0, .bounds = {0, 0, 800, 600}, .isOnScreen = true, .title = "Front"},
            {.number = 11, .ownerPID = 100, .layer = 0, .bounds = {10, 10, 200, 100}, .isOnScreen = false},
            {.number = 12, .ownerPID = 200, .layer = 25, .bounds = {0, 0, 1440, 24}, .isOnScreen = std::nullopt},
        });
    }
    std::shared_ptr<sim::SimulatedWindowServer> server;
};

} // namespace

TEST_F(SimulatedWindowServerTest, ListingsFollowTheirOption) {
    EXPECT_EQ(WindowServer::shared(), server);
    EXPECT_EQ(numbers(server->windowList(Option::all)), (std::vector<WindowNumber>{10, 11, 12}));
    EXPECT_EQ(numbers(server->windowList(Option::onScreenOnly)), (std::vector<WindowNumber>{10}));
    EXPECT_EQ(numbers(server->windowList(Option::includingWindow, 11)), (std::vector<WindowNumber>{11}));
    EXPECT_EQ(numbers(server->windowList(Option::includingWindow, 99)), std::vector<WindowNumber>{});
    EXPECT_EQ(server->windowList(Option::includingWindow, 10)->front().title, "Front");
}

TEST_F(SimulatedWindowServerTest, WindowsComeAndGoAndTheServerCanBeSilent) {
    server->addWindow({.number = 11, .ownerPID = 100, .isOnScreen = true});
    EXPECT_EQ(numbers(server->windowList(Option::all)), (std::vector<WindowNumber>{11, 10, 12}));
    server->removeWindow(10);
    EXPECT_EQ(numbers(server->windowList(Option::onScreenOnly)), (std::vector<WindowNumber>{11}));

    server->setAvailable(false);
    EXPECT_EQ(server->windowList(Option::all), std::nullopt);
    server->setAvailable(true);
    EXPECT_TRUE(server->windowList(Option::all));
}

TEST_F(SimulatedWindowServerTest, DesktopResetEmptiesIt) {
    server->setScreens({{.frame = {0, 0, 1440, 900}, .visibleFrame = {0, 0, 1440, 875}, .isMain = true}});
    server->setAvailable(false);
    sim::SimulatedDesktop::shared().reset();
    EXPECT_EQ(server->windowList(Option::all), std::vector<WindowInfo>{});
    EXPECT_TRUE(server->screens().empty());
}

TEST(ScreenInfo, PrimaryIsTheScreenAtTheOrigin) {
    EXPECT_TRUE((ScreenInfo{.frame = {0, 0, 1440, 900}}).isPrimary());
    EXPECT_FALSE((ScreenInfo{.frame = {1440, 0, 1920, 1080}}).isPrimary());
    EXPECT_FALSE((ScreenInfo{.frame = {0, -1080, 1920, 1080}}).isPrimary());
}
