#include <gtest/gtest.h>

#include <QJsonDocument>

#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "VelmoraKit/system/Notifications.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "Zudevoz/capture/DORCaptureBlocklist.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Events.h"
#include "support/RecentLog.h"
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
        DORManager::waitUntilIdle();
        Events::waitUntilIdle();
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

namespace {

class BrowserMatchTest : public BrowserRegisterTest {
protected:
    void SetUp() override {
        BrowserRegisterTest::SetUp();
        ASSERT_TRUE(scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "extension.json"));
    }
    bool apply(const char* event) { return bool(scenario.apply(QJsonDocument::fromJson(event).object())); }
    velmora::platform::sim::SimulatedScenario& scenario = velmora::platform::sim::SimulatedScenario::shared();
};

std::shared_ptr<DOR> recordOf(const std::string& application, std::uint32_t window) {
    const auto now = QDateTime::currentDateTimeUtc();
    return DOR::make("Page", DOR::DORType::abstract, application, window, velmora::JSON::makeDictionary({}),
                     QUrl("https://example.com/" + QString::number(window)), Sensor::generic, std::nullopt, std::nullopt, now, now);
}

} // namespace

TEST_F(BrowserMatchTest, WindowTitlesNameABrowserAndWindowOnlyByTheirStart) {
    struct Case {
        const char* title;
        std::optional<std::string> bid;
        std::optional<std::uint32_t> wid;
        std::optional<std::string> key; // the failure logged
    };
    const Case cases[] = {
        // The browser appends its own name to the page's title.
        {"Release notes – Velmora", "com.google.Chrome", 3401u, std::nullopt},
        {"Velmora", std::nullopt, std::nullopt, "noWindowsMatchedTitle"},
        {"release notes – velmora", std::nullopt, std::nullopt, "noWindowsMatchedTitle"},
        // Both browsers show a window starting so.
        {"Inbox (3)", std::nullopt, std::nullopt, "tooManyAppsMatchedTitle"},
        // An empty title starts every name: the windows of every browser match.
        {"", std::nullopt, std::nullopt, "tooManyAppsMatchedTitle"},
        // A window of an application whose name holds no browser's is none.
        {"Meeting notes", std::nullopt, std::nullopt, "noWindowsMatchedTitle"},
        // Browsers known by their names, whatever their bundle identifiers.
        {"Team chat", "io.wavebox.wavebox", 3801u, std::nullopt},
        {"Roadmap", "com.example.lightweight", 3901u, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string extension = "ext-" + std::to_string(n++);
        EXPECT_EQ(BrowserRegister::bid(extension, c.title), c.bid) << c.title;
        EXPECT_EQ(BrowserRegister::wid(extension, c.title, "w1"), c.wid) << c.title;
        if (c.key) {
            EXPECT_TRUE(velmora::test::loggedContaining("<" + *c.key + ">")) << c.title;
        }
    }
    EXPECT_TRUE(velmora::test::wasLogged("tooManyAppsMatchedTitle",
                                         "could not determine bid - multiple browser applications [\"Brave Browser\", \"Google Chrome\"] "
                                         "contain the window title Inbox (3)"));
    // Without a browser window id there is no window, and nothing is logged.
    EXPECT_EQ(BrowserRegister::wid("ext-0", "Release notes – Velmora", std::nullopt), std::nullopt);
}

TEST_F(BrowserMatchTest, AnswersAreCachedUntilTheWindowCloses) {
    ASSERT_EQ(BrowserRegister::bid("ext", "Release notes"), "com.google.Chrome");
    ASSERT_EQ(BrowserRegister::wid("ext", "Release notes", "7"), 3401u);
    // Cached: a title that matches nothing still finds them.
    EXPECT_EQ(BrowserRegister::bid("ext", "Elsewhere"), "com.google.Chrome");
    EXPECT_EQ(BrowserRegister::wid("ext", "Elsewhere", "7"), 3401u);
    // The same system window under a second extension window: both go when it closes.
    BrowserRegister::setKnownWindowId("other", "9", 3401u);
    velmora::VelmoraNotifications::post(velmora::VelmoraNotifications::windowRemoved, nullptr,
                                        velmora::VelmoraNotifications::UserInfo{{"windowId", std::uint32_t{3401}}});
    EXPECT_TRUE(velmora::test::wasLogged("removeWIDIfExists_multipleMatches",
                                         "unexpectedly found multiple browser window ids mapping to the same system WID 3401 (removing all)"));
    EXPECT_EQ(BrowserRegister::wid("ext", "Elsewhere", "7"), std::nullopt);
    EXPECT_EQ(BrowserRegister::wid("other", "Elsewhere", "9"), std::nullopt);
    EXPECT_EQ(BrowserRegister::bid("ext", "Elsewhere"), "com.google.Chrome");
}

TEST_F(BrowserMatchTest, SeveralWindowsOfOneBrowserAreNarrowedToTheFrontmost) {
    ASSERT_TRUE(apply(R"({"event": "openWindow", "pid": 4301, "window": {"number": 3403,
        "title": "Release notes – Velmora (draft) - Google Chrome", "bounds": {"x": 10, "y": 30, "width": 800, "height": 600}}})"));
    ASSERT_TRUE(apply(R"({"event": "focusWindow", "window": 3403})"));
    EXPECT_EQ(BrowserRegister::wid("ext", "Release notes", "1"), 3403u);
    // With the frontmost window elsewhere the window stays unknown; the browser does not.
    ASSERT_TRUE(apply(R"({"event": "focusWindow", "window": 3402})"));
    EXPECT_EQ(BrowserRegister::wid("ext", "Release notes", "2"), std::nullopt);
    EXPECT_TRUE(velmora::test::wasLogged("tooManyWindowsMatchedTitle",
                                         "could not determine wid - multiple browser windows for 4301 contains window title Release notes"));
    EXPECT_EQ(BrowserRegister::bid("ext", "Release notes"), "com.google.Chrome");
}

TEST_F(BrowserMatchTest, SafarisSandboxBrokerNeverMatches) {
    ASSERT_TRUE(apply(R"({"event": "launch", "application": {"bundleIdentifier": "com.apple.Safari.SandboxBroker", "pid": 4601,
        "name": "com.apple.Safari.SandboxBroker", "windows": [{"number": 3701, "title": "Safari Downloads"}]}})"));
    EXPECT_EQ(BrowserRegister::bid("ext", "Safari Downloads"), std::nullopt);
    EXPECT_TRUE(velmora::test::loggedContaining("<noWindowsMatchedTitle> could not determine bid - no windows matched with title Safari Downloads"));
}

TEST_F(BrowserMatchTest, RegisteringABrowserHandsItsPagesToTheExtension) {
    DORManager::process(recordOf("com.google.Chrome", 3401));
    DORManager::process(recordOf("com.brave.Browser", 3501));
    DORManager::waitUntilIdle();
    ASSERT_EQ(DORManager::liveForTesting().size(), 2u);

    BrowserRegister::add("com.google.Chrome");
    EXPECT_TRUE(BrowserRegister::contains("com.google.Chrome"));
    EXPECT_TRUE(DORCaptureBlocklist::blocklisted("com.google.Chrome"));
    auto live = DORManager::liveForTesting();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->application, "com.brave.Browser");
    EXPECT_TRUE(BrowserRegister::anyFocused());

    // Again: only the date changes.
    DORManager::process(recordOf("com.google.Chrome", 3402));
    DORManager::waitUntilIdle();
    BrowserRegister::add("com.google.Chrome");
    EXPECT_EQ(DORManager::liveForTesting().size(), 2u);

    BrowserRegister::remove("com.google.Chrome");
    EXPECT_FALSE(BrowserRegister::contains("com.google.Chrome"));
    EXPECT_FALSE(BrowserRegister::anyFocused());
}

TEST_F(BrowserMatchTest, OnlyBrowsersAreRegisteredOrRemembered) {
    for (const char* browser : {"com.apple.Safari", "com.google.Chrome.beta", "org.mozilla.firefoxdeveloperedition",
                                "com.microsoft.edgemac", "io.wavebox.wavebox", "com.example.lightweight"}) {
        EXPECT_TRUE(BrowserRegister::isKnownBrowser(browser)) << browser;
    }
    for (const char* other : {"com.example.notebook", "com.apple.Safari.SandboxBroker", "com.example.notRunning", ""}) {
        EXPECT_FALSE(BrowserRegister::isKnownBrowser(other)) << other;
    }
    DORManager::process(recordOf("com.example.notebook", 3601));
    DORManager::waitUntilIdle();
    BrowserRegister::add("com.example.notebook");
    BrowserRegister::setKnownBundleId("ext", "com.example.notebook");
    EXPECT_TRUE(BrowserRegister::anyExists());
    EXPECT_FALSE(BrowserRegister::contains("com.example.notebook"));
    EXPECT_FALSE(DORCaptureBlocklist::blocklisted("com.example.notebook"));
    EXPECT_EQ(DORManager::liveForTesting().size(), 1u);
    EXPECT_EQ(BrowserRegister::bid("ext", "no such window"), std::nullopt);
}

TEST_F(BrowserMatchTest, TheRememberedExtensionsAreBounded) {
    const std::size_t many = BrowserRegister::maxKnownWindows + 10;
    for (std::size_t i = 0; i < many; ++i) {
        BrowserRegister::setKnownBundleId("ext-" + std::to_string(i), "com.google.Chrome");
        BrowserRegister::setKnownWindowId("ext-" + std::to_string(i), "1", 3401u);
    }
    EXPECT_EQ(BrowserRegister::cacheSizesForTesting(), std::pair(BrowserRegister::maxKnownExtensions, BrowserRegister::maxKnownWindows));
    // The newest are kept, the oldest forgotten.
    EXPECT_EQ(BrowserRegister::bid("ext-" + std::to_string(many - 1), ""), "com.google.Chrome");
    EXPECT_EQ(BrowserRegister::bid("ext-0", ""), std::nullopt);
}
