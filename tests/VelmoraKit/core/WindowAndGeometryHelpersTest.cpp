#include <gtest/gtest.h>

#include "Platform/sim/SimulatedWindowServer.h"
#include "VelmoraKit/core/GeometryHelpers.h"
#include "VelmoraKit/core/WindowHelpers.h"

using namespace velmora;
using velmora::platform::ScreenInfo;
using velmora::platform::sim::SimulatedWindowServer;

namespace {

// Two processes: 100 with a front window on screen and a hidden one, 200 with
// a window whose on-screen flag the server leaves out.
class WindowQuestions : public ::testing::Test {
protected:
    void SetUp() override {
        server = SimulatedWindowServer::install();
        server->setWindows({
            {.number = 10, .ownerPID = 100, .bounds = {0, 0, 800, 600}, .isOnScreen = true, .title = "Front"},
            {.number = 11, .ownerPID = 100, .isOnScreen = false},
            {.number = 12, .ownerPID = 200, .isOnScreen = std::nullopt},
            {.number = 13, .ownerPID = 100, .bounds = {5, 5, 10, 10}, .isOnScreen = true, .title = "Back"},
        });
    }
    std::shared_ptr<SimulatedWindowServer> server;
};

} // namespace

TEST_F(WindowQuestions, ExistenceAndVisibility) {
    struct Row { WindowNumber window; bool onScreen; bool exists; };
    const Row rows[] = {
        {10, true, true},
        {11, false, true},
        {12, false, true},  // no on-screen flag
        {13, true, true},
        {99, false, false},  // unknown to the server
    };
    for (const auto& row : rows) {
        EXPECT_EQ(isOnScreen(row.window), row.onScreen) << row.window;
        EXPECT_EQ(exists(row.window), row.exists) << row.window;
        EXPECT_EQ(expensiveExists(row.window), row.exists) << row.window;
    }
}

TEST_F(WindowQuestions, WindowsOfAProcessAreItsOnScreenOnesFrontToBack) {
    auto windows = getWindows(100);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].title, "Front");
    EXPECT_EQ(windows[1].title, "Back");
    EXPECT_TRUE(getWindows(200).empty());
    EXPECT_TRUE(getWindows(300).empty());
}

TEST_F(WindowQuestions, ASilentServerMeansNoWindows) {
    server->setAvailable(false);
    EXPECT_FALSE(isOnScreen(10));
    EXPECT_FALSE(exists(10));
    EXPECT_FALSE(expensiveExists(10));
    EXPECT_TRUE(getWindows(100).empty());
}

TEST(GeometryHelpers, QuartzToCocoaUsesThePrimaryScreensHeight) {
    auto server = SimulatedWindowServer::install();
    EXPECT_EQ(fromQuartzToCocoa({10, 0}), std::nullopt);  // no screens

    server->setScreens({
        {.frame = {-1920, 0, 1920, 1080}, .visibleFrame = {-1920, 0, 1920, 1080}},
        {.frame = {0, 0, 1440, 900}, .visibleFrame = {0, 0, 1440, 875}, .isMain = true},
    });
    EXPECT_EQ(fromQuartzToCocoa({10, 0}), QPointF(10, 900));
    EXPECT_EQ(fromQuartzToCocoa({-300, 250.5}), QPointF(-300, 649.5));

    server->setScreens({{.frame = {100, 0, 1440, 900}}});
    EXPECT_EQ(fromQuartzToCocoa({10, 0}), std::nullopt);  // none at the origin
}

TEST(GeometryHelpers, CornersAndDistances) {
    const QRectF rect(10, 20, 30, 40);
    EXPECT_EQ(upperLeftCorner(rect), QPointF(10, 20));
    EXPECT_EQ(upperRightCorner(rect), QPointF(40, 20));
    EXPECT_EQ(lowerLeftCorner(rect), QPointF(10, 60));
    EXPECT_EQ(lowerRightCorner(rect), QPointF(40, 60));

    EXPECT_DOUBLE_EQ(distance({0, 0}, {3, 4}), 5.0);
    EXPECT_DOUBLE_EQ(distance({3, 4}, {0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(distance({-1, -1}, {-1, -1}), 0.0);
}
