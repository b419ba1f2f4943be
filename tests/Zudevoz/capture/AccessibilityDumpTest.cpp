#include <gtest/gtest.h>

#include <QJsonDocument>
#include <fstream>
#include <sys/stat.h>

#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowModel.h"
#include "Zudevoz/accessibility/AccessibilityNavigator.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::platform::sim::SimulatedScenario;

namespace {
std::vector<std::filesystem::path> dumps(const std::string& prefix) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(*AccessibilityNavigator::graphsDirectory()))
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

TEST(AccessibilityDumpTest, DumpsTheFocusedWindowUnderASafeName) {
    zudevoz::test::CaptureEnvironment env;
    auto& scenario = SimulatedScenario::shared();
    ASSERT_TRUE(scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "desktop.json"));
    for (const auto& old : dumps("com.apple.mail_")) std::filesystem::remove(old);
    auto& z = Zudevoz::shared();

    // Before the window model is handed over there is nothing to dump.
    z.printAccessibilityGraph("com.apple.mail");
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "could not find app com.apple.mail"));
    EXPECT_TRUE(dumps("com.apple.mail_").empty());

    z.windowModelInit(velmora::platform::sim::SimulatedWindowModel::current());
    z.printAccessibilityGraph("org.not.running");
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "could not find app org.not.running"));

    z.printAccessibilityGraph("com.apple.mail");
    z.printAccessibilityGraph("com.apple.mail");
    auto files = dumps("com.apple.mail_accessibility_graph_Inbox3messages_");
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files) {
        EXPECT_TRUE(f.filename().string().ends_with(".plist"));
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream in(f);
        std::string xml((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(xml.find("<string>Hi team,</string>"), std::string::npos);
    }

    // A title cannot lead the file elsewhere, nor make it long.
    const std::string hostile = "../../etc/" + std::string(300, 'x');
    ASSERT_TRUE(scenario.apply(QJsonDocument::fromJson(QByteArray::fromStdString(
                                   R"({"event": "set", "ref": "mail.window", "attribute": "AXTitle", "value": ")" + hostile + R"("})"))
                                   .object()));
    z.printAccessibilityGraph("com.apple.mail");
    files = dumps("com.apple.mail_accessibility_graph_etc");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path(), *AccessibilityNavigator::graphsDirectory());
    EXPECT_LE(files[0].filename().string().size(), 128u);
    for (const auto& f : dumps("com.apple.mail_")) std::filesystem::remove(f);
}
