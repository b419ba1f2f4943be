#include <gtest/gtest.h>

#include <QJsonDocument>

#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowModel.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Zudevoz/capture/WindowModelExtensions.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::platform::sim::SimulatedScenario;

namespace {
bool apply(const char* event) { return bool(SimulatedScenario::shared().apply(QJsonDocument::fromJson(event).object())); }
} // namespace

TEST(WindowModelExtensionsTest, FrontmostWindowsAndModelWindows) {
    auto& scenario = SimulatedScenario::shared();
    ASSERT_TRUE(scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "desktop.json"));
    auto model = velmora::platform::sim::SimulatedWindowModel::current();

    auto front = getFrontmostBIDandWindow(*model);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->first, "com.apple.mail");
    EXPECT_EQ(front->second.platformElement(), *scenario.windowElement(3101));
    EXPECT_EQ(modelWindow::frontmostWindowId(), std::optional<std::uint32_t>(3101));

    // A second instance of Safari: the first in the workspace's order answers.
    ASSERT_TRUE(apply(R"({"event": "launch", "application": {"bundleIdentifier": "com.apple.Safari", "pid": 4202, "name": "Safari",
        "windows": [{"number": 3290, "title": "Second"}]}})"));
    EXPECT_EQ(getFrontmostWindow("com.apple.Safari")->platformElement(), *scenario.windowElement(3201));

    // An application without windows has no focused window.
    ASSERT_TRUE(apply(R"({"event": "launch", "application": {"bundleIdentifier": "org.example.empty", "pid": 4610, "name": "Empty"}})"));
    ASSERT_TRUE(apply(R"({"event": "activate", "bundleIdentifier": "org.example.empty"})"));
    EXPECT_FALSE(modelWindow::frontmostWindow());
    EXPECT_FALSE(modelWindow::frontmostWindowId());
    EXPECT_FALSE(getFrontmostBIDandWindow(*model));

    // A window that is gone answers nothing, even while its element still reads.
    auto mail = model->knownWindows().front();
    ASSERT_TRUE(modelWindow::windowId(*mail));
    ASSERT_TRUE(apply(R"({"event": "closeWindow", "number": 3101})"));
    EXPECT_FALSE(modelWindow::element(*mail));
    EXPECT_FALSE(modelWindow::windowId(*mail));

    // Nothing in front at all.
    velmora::platform::sim::SimulatedWorkspace::current()->setRunningApplications({});
    EXPECT_FALSE(getFrontmostBIDandWindow(*model));
    EXPECT_TRUE(velmora::test::wasLogged("failGetFrontmostBundleIdentifier", "failed to get the frontmost bundle identifier"));
}
