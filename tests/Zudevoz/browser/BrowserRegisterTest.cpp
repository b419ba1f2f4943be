#include <gtest/gtest.h>

#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "support/TempDir.h"

using namespace zudevoz;
using velmora::VelmoraDefaults;
using velmora::telemetry::Command;

namespace {

class BrowserRegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<velmora::platform::UserDefaults>(dir / "defaults.ini");
        VelmoraDefaults::setShared(store);
        BrowserRegister::setUsageRecorder([this](Command c, const std::map<std::string, std::string>& data) {
            events.push_back(c);
            EXPECT_TRUE(data.empty());
        });
    }
    void TearDown() override {
        BrowserRegister::setUsageRecorder({});
        VelmoraDefaults::setShared(nullptr);
        velmora::platform::sim::SimulatedDesktop::shared().reset();
    }
    velmora::test::TempDir dir;
    std::shared_ptr<velmora::platform::UserDefaults> store;
    std::vector<Command> events;
};

} // namespace

// Each case runs in a fresh process, so the register starts without reports.
TEST_F(BrowserRegisterTest, FirstReportEverIsStoredOnceWithOneUsageEvent) {
    EXPECT_FALSE(BrowserRegister::anyExists());
    BrowserRegister::add(std::nullopt);
    EXPECT_TRUE(BrowserRegister::anyExists());
    EXPECT_EQ(store->object("extension_installed"), QVariant(true));
    BrowserRegister::add("com.google.Chrome");
    EXPECT_EQ(events, std::vector<Command>{Command::permission_extension_installed});
    EXPECT_TRUE(BrowserRegister::contains("com.google.Chrome"));
    EXPECT_FALSE(BrowserRegister::contains("com.apple.Safari"));
}

TEST_F(BrowserRegisterTest, AfterARestartTheStoredTrueIsKeptWithoutAnEvent) {
    store->set("extension_installed", QVariant(true));
    EXPECT_FALSE(BrowserRegister::anyExists());  // the stored flag is not read
    BrowserRegister::add("com.apple.Safari");
    EXPECT_TRUE(BrowserRegister::anyExists());
    EXPECT_EQ(store->object("extension_installed"), QVariant(true));
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowserRegisterTest, StoredFalseStaysFalse) {
    store->set("extension_installed", QVariant(false));
    BrowserRegister::add(std::nullopt);
    EXPECT_EQ(store->object("extension_installed"), QVariant(false));
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowserRegisterTest, StoredTextIsReplacedByTrue) {
    store->set("extension_installed", QVariant(QString("yes")));
    BrowserRegister::add(std::nullopt);
    EXPECT_EQ(store->object("extension_installed"), QVariant(true));
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(BrowserRegisterTest, DefaultBrowserIsTheNameUsersSee) {
    auto workspace = velmora::platform::sim::SimulatedWorkspace::install();
    EXPECT_FALSE(BrowserRegister::getDefaultBrowser());
    workspace->installApplication({"com.apple.Safari", "/Applications/Safari.app",
                                   {{"CFBundleDisplayName", "Safari"}, {"CFBundleName", "Safari Browser"}}, std::nullopt});
    workspace->installApplication({"org.mozilla.firefox", "/Applications/Firefox.app", {{"CFBundleName", "Firefox"}}, std::nullopt});
    workspace->installApplication({"org.bare", "/Applications/Bare.app", {}, std::nullopt});
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/Applications/Safari.app", "Safari"},
        {"/Applications/Firefox.app", "Firefox"},
        {"/Applications/Bare.app", std::nullopt},
        {"/Applications/Missing.app", std::nullopt},
    };
    for (const auto& [path, name] : cases) {
        workspace->setDefaultApplication("http", std::filesystem::path(path));
        EXPECT_EQ(BrowserRegister::getDefaultBrowser(), name) << path;
    }
}
