#include "VelmoraKit/system/AppKitHelpers.h"

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "support/TempDir.h"

using namespace velmora;
using platform::ScreenInfo;
using platform::sim::SimulatedWindowServer;
using platform::sim::SimulatedWorkspace;

namespace {

struct AppKitHelpersTest : ::testing::Test {
    std::shared_ptr<SimulatedWorkspace> workspace = SimulatedWorkspace::install();
    std::shared_ptr<SimulatedWindowServer> server = SimulatedWindowServer::install();
    void SetUp() override {
        workspace->installApplication({"us.zoom.xos", "/Applications/zoom.us.app",
                                       {{"CFBundleShortVersionString", "6.2.1"}, {"CFBundleName", "zoom.us"}},
                                       std::nullopt});
    }
};

} // namespace

TEST_F(AppKitHelpersTest, InstalledBundleAndItsInfo) {
    auto zoom = Bundle::init("us.zoom.xos");
    ASSERT_TRUE(zoom.has_value());
    EXPECT_EQ(zoom->bundleURL(), "/Applications/zoom.us.app");
    EXPECT_EQ(zoom->releaseVersionNumber(), "6.2.1");
    EXPECT_EQ(zoom->name(), "zoom.us");
    EXPECT_FALSE(Bundle::init("com.example.missing").has_value());
    EXPECT_EQ(Bundle("/nowhere/x.app").name(), std::nullopt);

    EXPECT_EQ(Bundle::localizedName(), "Velmora");
    workspace->setCurrentApplicationLocalizedName(std::nullopt);
    EXPECT_EQ(Bundle::localizedName(), "The App");
}

TEST_F(AppKitHelpersTest, ApplicationFolderTest) {
    workspace->setApplicationDirectories({"/Users/ann/Applications", "/Applications"});
    struct Case {
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {"/Users/ann/Applications/Velmora.app", true},
        {"/Volumes/Backup/Applications/Velmora.app", true},
        {"/Volumes/Backup//Applications/", true},
        {"/Users/ann/Downloads/Velmora.app", false},
        {"/Volumes/MyApplications/Velmora.app", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Bundle(c.path).isInApplicationDirectory(), c.expected) << c.path;
}

TEST_F(AppKitHelpersTest, CopyRaisesTheFileSystemError) {
    test::TempDir dir;
    dir.write("Velmora.app/Contents/Info.plist", "x");
    Bundle bundle(dir / "Velmora.app");
    ASSERT_TRUE(bundle.copy(dir / "Copy.app").has_value());
    EXPECT_EQ(test::TempDir::read(dir / "Copy.app/Contents/Info.plist"), "x");
    EXPECT_FALSE(bundle.copy(dir / "Copy.app").has_value());
    EXPECT_FALSE(Bundle(dir / "Missing.app").copy(dir / "Other.app").has_value());
}

TEST_F(AppKitHelpersTest, OpenWithAppFallsBackOnlyWhenAsked) {
    using Opened = SimulatedWorkspace::Opened;
    NSWorkspace::open("https://velmora.app/m/1", "us.zoom.xos", false);
    NSWorkspace::open("https://velmora.app/m/2", "com.example.missing", false);
    NSWorkspace::open("https://velmora.app/m/3", "com.example.missing", true);
    EXPECT_EQ(workspace->opened(), (std::vector<Opened>{{"https://velmora.app/m/1", "/Applications/zoom.us.app"},
                                                        {"https://velmora.app/m/3", std::nullopt}}));
}

TEST_F(AppKitHelpersTest, ScreenGeometry) {
    EXPECT_EQ(NSScreen::focusedScreenWidth(), 0);
    EXPECT_FALSE(NSScreen::primaryScreen().has_value());

    const ScreenInfo primary{QRectF(0, 0, 1440, 900), QRectF(0, 25.7, 1440, 850), false};
    const ScreenInfo side{QRectF(1440, 0, 1920.5, 1080), QRectF(1440.9, 0, 1920, 1050.2), true};
    server->setScreens({primary, side});
    EXPECT_EQ(NSScreen::focusedScreenOriginX(), 1440);
    EXPECT_EQ(NSScreen::focusedScreenOriginY(), 0);
    EXPECT_EQ(NSScreen::focusedScreenWidth(), 1920);
    EXPECT_EQ(NSScreen::focusedScreenHeight(), 1080);
    EXPECT_EQ(NSScreen::primaryScreen(), primary);
    EXPECT_EQ(NSScreen::getCenteredX(primary, 301), 570);
    EXPECT_EQ(NSScreen::getCenteredY(primary, 100), 400);

    EXPECT_EQ(NSScreen::containing({0, 0}), primary);
    EXPECT_EQ(NSScreen::containing({1440, 10}), side); // the left edge is inside
    EXPECT_FALSE(NSScreen::containing({1440 + 1920.5, 10}).has_value());
    server->setScreens({primary});
    EXPECT_FALSE(NSScreen::containing({1440, 10}).has_value()); // the right edge is not
}

TEST(CACornerMaskTest, CornersMapToBits) {
    using C = CACornerMask::Corners;
    EXPECT_EQ(CACornerMask::mapCorners({C::topLeft, C::bottomRight}), 6u);
    EXPECT_EQ(CACornerMask::mapCorners({C::topRight, C::topRight, C::bottomLeft}), 9u);
    EXPECT_EQ(CACornerMask::mapCorners({}), 0u);
    EXPECT_EQ(CACornerMask::fromRaw("bottomLeft"), C::bottomLeft);
    EXPECT_EQ(CACornerMask::fromRaw("BottomLeft"), std::nullopt);
}

TEST(NSNotificationCenterTest, AddObserversRegistersEachName) {
    std::vector<std::string> seen;
    NSNotificationCenter::addObservers<DispatchQueue>(
        {VelmoraNotifications::openCalendarInvite, VelmoraNotifications::closeCalendarInvite}, nullptr, nullptr,
        [&](const Notification& n) { seen.emplace_back(VelmoraNotifications::rawValue(n.name)); });
    VelmoraNotifications::post(VelmoraNotifications::closeCalendarInvite);
    VelmoraNotifications::post(VelmoraNotifications::openCalendarInvite);
    EXPECT_EQ(seen, (std::vector<std::string>{"closeCalendarInvite", "openCalendarInvite"}));
}
