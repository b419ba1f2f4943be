#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include "Platform/WindowServer.h"
#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace simulated_scenario_test {

using namespace velmora::platform;
using namespace velmora::platform::sim;
using namespace std::chrono_literals;

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "desktop.json")); }
    void TearDown() override { SimulatedDesktop::shared().reset(); }

    SimulatedScenario& scenario = SimulatedScenario::shared();
    std::shared_ptr<SimulatedAccessibility> ax = SimulatedAccessibility::install();
    std::shared_ptr<Workspace> workspace = SimulatedWorkspace::install();
};

} // namespace

TEST_F(ScenarioTest, FixturesBuildApplicationsWindowsAndTrees) {
    const auto apps = workspace->runningApplications();
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(workspace->frontmostApplication()->bundleIdentifier, "com.apple.mail");

    const auto windows = *WindowServer::shared()->windowList(WindowServer::ListOption::all);
    ASSERT_EQ(windows.size(), 3u);
    const auto mailWindow = *WindowServer::shared()->windowList(WindowServer::ListOption::includingWindow, 3101);
    ASSERT_EQ(mailWindow.size(), 1u);
    EXPECT_EQ(mailWindow[0].ownerPID, 4101);
    EXPECT_EQ(mailWindow[0].title, "Inbox – 3 messages");
    EXPECT_EQ(mailWindow[0].bounds, QRectF(80, 40, 1280, 820));

    // The window element carries the window's title, frame and number.
    auto window = *scenario.windowElement(3101);
    EXPECT_EQ(*ax->attribute(window, "AXRole"), AXValue("AXWindow"));
    EXPECT_EQ(*ax->attribute(window, "AXFrame"), AXValue(AXRect{80, 40, 1280, 820}));
    EXPECT_EQ(*ax->windowNumber(window), 3101u);
    auto app = *ax->applicationElement(4101);
    EXPECT_EQ(*ax->attribute(app, "AXFocusedWindow"), AXValue(window));

    // Elements named by "ref", nested values and forward references.
    EXPECT_EQ(*ax->attribute(*scenario.element("browser.notes"), "AXDOMClassList"), AXValue(AXArray{"notes", "content"}));
    EXPECT_EQ(*ax->attribute(*scenario.element("browser.page"), "AXURL"), AXValue(AXURL{"https://velmora.example.com/releases"}));
    EXPECT_EQ(*ax->attribute(*ax->applicationElement(4301), "AXFocusedUIElement"), AXValue(*scenario.element("chat.composer")));

    // Bundles and the default browser.
    const auto safari = workspace->urlForApplicationToOpen("http://");
    ASSERT_TRUE(safari);
    auto info = *workspace->bundleInfo(*safari);
    EXPECT_EQ(info["CFBundleDisplayName"], "Safari");
    EXPECT_EQ(info["CFBundleShortVersionString"], "17.1");
}

TEST_F(ScenarioTest, EventsChangeTheDesktopAndPostNotifications) {
    std::vector<std::string> workspaceEvents;
    const int token = workspace->addObserver(WorkspaceNotification::didActivateApplication,
                                             [&](WorkspaceNotification, const RunningApplication& a) {
                                                 workspaceEvents.push_back(a.bundleIdentifier.value_or("?"));
                                             });
    std::vector<std::string> axEvents;
    auto observer = *ax->createObserver(4101, [&](AccessibilityObserver&, const AccessibilityElement&, const std::string& n) {
        axEvents.push_back(n);
    });
    auto mail = *ax->applicationElement(4101);
    for (const char* n : {"AXApplicationDeactivated", "AXSelectedRowsChanged", "AXUIElementDestroyed"}) observer->addNotification(mail, n);

    ASSERT_TRUE(scenario.apply(json(R"({"event": "activate", "bundleIdentifier": "com.apple.Safari"})")));
    EXPECT_EQ(workspaceEvents, std::vector<std::string>{"com.apple.Safari"});
    EXPECT_EQ(workspace->frontmostApplication()->processIdentifier, 4201);

    ASSERT_TRUE(scenario.apply(json(R"({"event": "select", "ref": "mail.row.2"})")));
    EXPECT_EQ(*ax->attribute(*scenario.element("mail.row.2"), "AXSelected"), AXValue(true));
    EXPECT_EQ(*ax->attribute(*scenario.element("mail.row.1"), "AXSelected"), AXValue(false));

    ASSERT_TRUE(scenario.apply(json(R"({"event": "focus", "ref": "browser.email"})")));
    EXPECT_EQ(*ax->attribute(*ax->applicationElement(4201), "AXFocusedUIElement"), AXValue(*scenario.element("browser.email")));

    auto window = *scenario.windowElement(3101);
    ASSERT_TRUE(scenario.apply(json(R"({"event": "closeWindow", "number": 3101})")));
    EXPECT_FALSE(ax->isValid(window));
    EXPECT_TRUE(WindowServer::shared()->windowList(WindowServer::ListOption::includingWindow, 3101)->empty());

    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return axEvents.size() >= 3; }, 5s));
    EXPECT_EQ(axEvents, (std::vector<std::string>{"AXApplicationDeactivated", "AXSelectedRowsChanged", "AXUIElementDestroyed"}));
    workspace->removeObserver(token);
}

TEST_F(ScenarioTest, WindowsOpenAndApplicationsLaunchAndQuit) {
    ASSERT_TRUE(scenario.apply(json(R"({"event": "openWindow", "bundleIdentifier": "com.apple.mail",
        "window": {"number": 3102, "title": "New Message", "bounds": {"x": 5, "y": 6, "width": 7, "height": 8}, "name": null}})")));
    auto listed = WindowServer::shared()->windowList(WindowServer::ListOption::all)->front();
    EXPECT_EQ(listed.number, 3102u);
    EXPECT_FALSE(listed.hasTitle);
    EXPECT_EQ(*ax->attribute(*scenario.windowElement(3102), "AXTitle"), AXValue("New Message"));

    std::vector<std::int32_t> launched;
    const int token = workspace->addObserver(WorkspaceNotification::didLaunchApplication,
                                             [&](WorkspaceNotification, const RunningApplication& a) { launched.push_back(a.processIdentifier); });
    ASSERT_TRUE(scenario.apply(json(R"({"event": "launch", "application": {"bundleIdentifier": "notion.id", "pid": 4401, "name": "Notion"}})")));
    EXPECT_EQ(launched, std::vector<std::int32_t>{4401});
    EXPECT_TRUE(ax->applicationElement(4401));

    ASSERT_TRUE(scenario.apply(json(R"({"event": "quit", "bundleIdentifier": "com.apple.mail"})")));
    EXPECT_FALSE(workspace->firstApplication("com.apple.mail"));
    EXPECT_FALSE(ax->applicationElement(4101));
    EXPECT_EQ(WindowServer::shared()->windowList(WindowServer::ListOption::all)->size(), 2u);
    workspace->removeObserver(token);
}

TEST_F(ScenarioTest, AWindowOpenedInFrontTakesTheFocusWhichPassesOnWhenItCloses) {
    std::vector<std::string> safariEvents;
    auto observer = *ax->createObserver(4201, [&](AccessibilityObserver&, const AccessibilityElement&, const std::string& n) {
        safariEvents.push_back(n);
    });
    auto safari = *ax->applicationElement(4201);
    for (const char* n : {"AXApplicationActivated", "AXWindowCreated", "AXFocusedWindowChanged"}) observer->addNotification(safari, n);
    const auto focused = [&](std::int32_t pid) { return ax->attribute(*ax->applicationElement(pid), "AXFocusedWindow"); };
    const auto mailWindow = *scenario.windowElement(3101);
    const auto safariWindow = *scenario.windowElement(3201);

    // Behind the application in front, a new window takes nothing.
    ASSERT_TRUE(scenario.apply(json(R"({"event": "openWindow", "bundleIdentifier": "com.apple.mail",
        "window": {"number": 3102, "title": "New Message", "bounds": {"x": 5, "y": 6, "width": 7, "height": 8}}})")));
    EXPECT_EQ(*focused(4101), AXValue(mailWindow));
    // Opened in front: its application is active and the window is its main and focused one.
    ASSERT_TRUE(scenario.apply(json(R"({"event": "openWindow", "bundleIdentifier": "com.apple.Safari", "activate": true,
        "window": {"number": 3202, "title": "Meeting", "bounds": {"x": 5, "y": 6, "width": 7, "height": 8}}})")));
    EXPECT_EQ(workspace->frontmostApplication()->processIdentifier, 4201);
    const auto opened = *scenario.windowElement(3202);
    EXPECT_EQ(*focused(4201), AXValue(opened));
    EXPECT_EQ(*ax->attribute(safari, "AXMainWindow"), AXValue(opened));
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return safariEvents.size() >= 3; }, 5s));
    EXPECT_EQ(safariEvents, (std::vector<std::string>{"AXApplicationActivated", "AXWindowCreated", "AXFocusedWindowChanged"}));

    // Closed, the focus goes back to the other window, which says so; closing another window changes nothing.
    safariEvents.clear();
    ASSERT_TRUE(scenario.apply(json(R"({"event": "closeWindow", "number": 3202})")));
    EXPECT_EQ(*focused(4201), AXValue(safariWindow));
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return !safariEvents.empty(); }, 5s));
    EXPECT_EQ(safariEvents, std::vector<std::string>{"AXFocusedWindowChanged"});
    ASSERT_TRUE(scenario.apply(json(R"({"event": "closeWindow", "number": 3102})")));
    EXPECT_EQ(*focused(4101), AXValue(mailWindow));
}

TEST(SimulatedScenario, TheMeetingApplicationsAreInstalledWithANameAndAnIcon) {
    auto workspace = SimulatedWorkspace::install();
    auto& scenario = SimulatedScenario::shared();
    const auto iconOf = [&](const std::string& bundle) -> std::optional<QByteArray> {
        const auto path = workspace->urlForApplication(bundle);
        return path ? workspace->iconForFile(*path) : std::nullopt;
    };
    // The meeting desktops (that of `make run` includes meeting.json): their meeting
    // applications are installed with a name and an icon.
    const auto fixtures = std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop";
    ASSERT_TRUE(scenario.loadFile(fixtures / "meeting.json"));
    const auto zoom = workspace->urlForApplication("us.zoom.xos");
    ASSERT_TRUE(zoom);
    EXPECT_EQ(workspace->bundleInfo(*zoom)->at("CFBundleName"), "zoom.us");
    ASSERT_TRUE(iconOf("us.zoom.xos"));
    EXPECT_FALSE(QImage::fromData(*iconOf("us.zoom.xos")).isNull());
    ASSERT_TRUE(scenario.loadFile(fixtures / "meetings.json"));
    ASSERT_TRUE(iconOf("com.microsoft.teams2"));
    EXPECT_FALSE(QImage::fromData(*iconOf("com.microsoft.teams2")).isNull());

    SimulatedDesktop::shared().reset();
}

TEST_F(ScenarioTest, WindowsHaveAPictureOfTheirSizeThatFollowsTheTitle) {
    auto picture = [](WindowNumber n) {
        auto png = WindowServer::shared()->windowImage(n);
        return png ? QImage::fromData(*png, "PNG") : QImage();
    };
    const QImage mail = picture(3101);
    ASSERT_FALSE(mail.isNull());
    EXPECT_EQ(mail.size(), QSize(1280, 820));
    const QImage browser = picture(3201);
    ASSERT_FALSE(browser.isNull());
    EXPECT_EQ(browser.size(), QSize(1440, 875));
    // The title bar's colour follows the title.
    EXPECT_NE(mail.pixel(400, 10), browser.pixel(400, 10));
    ASSERT_TRUE(scenario.apply(json(R"({"event": "set", "window": 3101, "attribute": "AXTitle", "value": "Sent – 1 message"})")));
    EXPECT_NE(picture(3101).pixel(400, 10), mail.pixel(400, 10));

    // A window the scenario gives no image has none; one a test sets is given as it is.
    ASSERT_TRUE(scenario.apply(json(R"({"event": "openWindow", "bundleIdentifier": "com.apple.mail",
        "window": {"number": 3102, "title": "New Message", "bounds": {"x": 5, "y": 6, "width": 70, "height": 80}, "image": null}})")));
    EXPECT_FALSE(WindowServer::shared()->windowImage(3102));
    auto server = std::dynamic_pointer_cast<SimulatedWindowServer>(WindowServer::shared());
    ASSERT_TRUE(server);
    server->setWindowImage(3101, QByteArray("given"));
    EXPECT_EQ(WindowServer::shared()->windowImage(3101), QByteArray("given"));
    server->setWindowImage(3101, std::nullopt);
    EXPECT_FALSE(WindowServer::shared()->windowImage(3101));
}

TEST(SimulatedScenario, RefusesMalformedScenariosAndEventsWithAReason) {
    auto& scenario = SimulatedScenario::shared();
    struct Case {
        const char* text;
        bool isEvent;
        const char* reasonPart;
    };
    const Case cases[] = {
        {R"({"applications": [{"bundleIdentifier": "a.b"}]})", false, "applications[0]: missing pid"},
        {R"({"applications": [{"pid": 1, "windows": [{"title": "x"}]}]})", false, "windows[0]: missing window number"},
        {R"({"weather": []})", false, "unknown scenario section weather"},
        {R"({"spaces": {"ids": [1, 2]}})", false, "spaces: needs an active Space"},
        {R"({"defaultBrowser": "org.nowhere"})", false, "no installed application org.nowhere"},
        {R"({"applications": [{"pid": 1, "windows": [{"number": 2, "element": {"attributes": {"AXLink": {"ref": "nope"}}}}]}]})", false,
         "unknown element ref nope"},
        {R"({"event": "dance"})", true, "unknown event dance"},
        {R"({"event": "activate", "bundleIdentifier": "org.nowhere"})", true, "no running application org.nowhere"},
        {R"({"event": "focus", "ref": "missing"})", true, "no element missing"},
        {R"({"event": "closeWindow", "number": 9})", true, "no window 9"},
    };
    for (const auto& c : cases) {
        const auto r = c.isEvent ? scenario.apply(json(c.text)) : scenario.load(json(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().find(c.reasonPart), std::string::npos) << r.error();
    }
    SimulatedDesktop::shared().reset();
}

// A desktop that includes another places the included windows elsewhere:
// window server and accessibility frame alike.
TEST(SimulatedScenario, FramesPlaceTheIncludedWindowsElsewhere) {
    velmora::test::TempDir dir;
    dir.write("mail.json", R"({"applications": [{"bundleIdentifier": "com.apple.mail", "pid": 41, "name": "Mail",
        "windows": [{"number": 31, "title": "Inbox", "bounds": {"x": 80, "y": 40, "width": 1280, "height": 820}},
                    {"number": 32, "title": "Draft", "bounds": {"x": 90, "y": 50, "width": 600, "height": 400}}]}]})");
    dir.write("top.json", R"({"include": ["mail.json"], "frames": {"31": {"x": 0, "y": 60, "width": 320, "height": 760}}})");
    auto ax = SimulatedAccessibility::install();
    auto workspace = SimulatedWorkspace::install();
    auto& scenario = SimulatedScenario::shared();
    const auto loaded = scenario.loadFile(dir / "top.json");
    ASSERT_TRUE(loaded) << loaded.error();
    const auto bounds = [](std::uint32_t number) { return (*WindowServer::shared()->windowList(WindowServer::ListOption::includingWindow, number))[0].bounds; };
    EXPECT_EQ(bounds(31), QRectF(0, 60, 320, 760));
    EXPECT_EQ(*ax->attribute(*scenario.windowElement(31), "AXFrame"), AXValue(AXRect{0, 60, 320, 760}));
    EXPECT_EQ(bounds(32), QRectF(90, 50, 600, 400)) << "a window the frames do not name stays";

    for (const char* bad : {R"({"include": ["mail.json"], "frames": {"39": {"x": 0, "y": 0, "width": 9, "height": 9}}})",
                            R"({"include": ["mail.json"], "frames": {"31": {"x": 0}}})"}) {
        dir.write("bad.json", bad);
        const auto r = scenario.loadFile(dir / "bad.json");
        ASSERT_FALSE(r) << bad;
        EXPECT_NE(r.error().find("frames: "), std::string::npos) << r.error();
    }
    SimulatedDesktop::shared().reset();
}

TEST(SimulatedScenario, IncludesAreReadOncePerLoad) {
    velmora::test::TempDir dir;
    // Eight files, each including the next ten times: without reading each
    // file once, one load would fold 10^7 copies of the last.
    for (int i = 0; i < 8; ++i) {
        std::string names;
        for (int k = 0; k < 10; ++k) names += std::string(k ? ", " : "") + "\"f" + std::to_string(i + 1) + ".json\"";
        dir.write("f" + std::to_string(i) + ".json", "{\"include\": [" + names + "]}");
    }
    dir.write("f8.json", R"({"applications": [{"bundleIdentifier": "com.example.last", "pid": 808, "name": "Last"}]})");
    // A diamond: both sides include the same file, whose application comes in once.
    dir.write("top.json", R"({"include": ["f0.json", "side.json"]})");
    dir.write("side.json", R"({"include": ["f8.json"]})");
    auto workspace = SimulatedWorkspace::install();
    auto& scenario = SimulatedScenario::shared();
    const auto loaded = scenario.loadFile(dir / "top.json");
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(workspace->runningApplications().size(), 1u);
    EXPECT_EQ(scenario.pid("com.example.last"), 808);

    // A cycle, through the top file or between included ones, is refused.
    dir.write("a.json", R"({"include": ["b.json"]})");
    dir.write("b.json", R"({"include": ["a.json"]})");
    dir.write("c.json", R"({"include": ["a.json"]})");
    for (const char* top : {"a.json", "c.json"}) {
        const auto r = scenario.loadFile(dir / top);
        ASSERT_FALSE(r) << top;
        EXPECT_NE(r.error().find("include cycle through"), std::string::npos) << r.error();
    }
    SimulatedDesktop::shared().reset();
}

TEST(SimulatedScenario, ApplicationsCarryTheIconTheirScenarioNames) {
    velmora::test::TempDir dir;
    const auto fixtures = std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop";
    // Icons are named relative to the file naming them, also from inside an included folder.
    std::filesystem::create_directories(dir / "more");
    std::filesystem::copy_file(fixtures / "icons" / "notes.svg", dir / "more" / "notes.svg");
    dir.write("more/notes.json", R"({"installed": [{"bundleIdentifier": "com.apple.Notes", "bundlePath": "/Applications/Notes.app",
                                     "icon": "notes.svg"}]})");
    dir.write("top.json", (R"({"include": ["more/notes.json"], "applications": [
        {"bundleIdentifier": "com.apple.mail", "pid": 11, "name": "Mail", "icon": ")" + (fixtures / "icons" / "mail.svg").string() + R"("},
        {"bundleIdentifier": "us.zoom.xos", "pid": 12, "name": "zoom.us", "icon": "zoom.svg"},
        {"bundleIdentifier": "com.example.plain", "pid": 13, "name": "Plain"}]})"));
    std::filesystem::copy_file(fixtures / "icons" / "meeting.svg", dir / "zoom.svg");
    auto workspace = SimulatedWorkspace::install();
    auto& scenario = SimulatedScenario::shared();
    const auto loaded = scenario.loadFile(dir / "top.json");
    ASSERT_TRUE(loaded) << loaded.error();
    // Read with the scenario, drawn when asked for: the picture may go meanwhile.
    std::filesystem::remove(dir / "zoom.svg");

    auto iconOf = [&](const std::string& bundleIdentifier) {
        const auto app = workspace->urlForApplication(bundleIdentifier);
        const auto data = app ? workspace->iconForFile(*app) : std::nullopt;
        return data ? QImage::fromData(*data, "PNG") : QImage();
    };
    std::vector<QImage> icons;
    for (const char* id : {"com.apple.mail", "us.zoom.xos", "com.apple.Notes"}) {
        const QImage icon = iconOf(id);
        ASSERT_FALSE(icon.isNull()) << id;
        EXPECT_EQ(icon.size(), QSize(128, 128)) << id;
        // Drawn, with a transparent corner outside its rounded square.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << id;
        EXPECT_EQ(qAlpha(icon.pixel(64, 20)), 255) << id;
        for (const auto& other : icons) EXPECT_NE(icon, other) << id << ": each application its own";
        icons.push_back(icon);
    }
    EXPECT_TRUE(iconOf("com.example.plain").isNull()) << "no icon named, none handed out";

    // A picture that cannot be read leaves the application without an icon.
    dir.write("broken.json", R"({"applications": [{"bundleIdentifier": "a.b", "pid": 1, "name": "A", "icon": "missing.svg"}],
                                 "installed": [{"bundleIdentifier": "c.d", "bundlePath": "/C.app", "icon": "top.json"}]})");
    ASSERT_TRUE(scenario.loadFile(dir / "broken.json"));
    EXPECT_TRUE(iconOf("a.b").isNull());
    EXPECT_TRUE(iconOf("c.d").isNull());
    SimulatedDesktop::shared().reset();
}

// Every icon the desktop fixtures name is there to be drawn.
TEST(SimulatedScenario, TheFixturesIconsExist) {
    const auto folder = std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop";
    int named = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        QFile file(QString::fromStdString(entry.path().string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << entry.path();
        const auto scenario = QJsonDocument::fromJson(file.readAll()).object();
        for (const char* list : {"applications", "installed"}) {
            for (const auto& app : scenario[list].toArray()) {
                if (!app.toObject().contains("icon")) continue;
                ++named;
                const auto icon = folder / app.toObject()["icon"].toString().toStdString();
                EXPECT_TRUE(std::filesystem::is_regular_file(icon)) << entry.path().filename() << " names " << icon;
            }
        }
    }
    EXPECT_GT(named, 0);
}

TEST_F(ScenarioTest, TheStateListsWhatWasOpenedInTheDefaultBrowser) {
    auto simulated = std::dynamic_pointer_cast<SimulatedWorkspace>(workspace);
    ASSERT_TRUE(simulated);
    simulated->openURLWithDefaultApplication("http://127.0.0.1:8768/o/oauth2/v2/auth?state=s-1");
    simulated->openURL("https://example.com/other", "/Applications/Safari.app");
    simulated->openURLWithDefaultApplication("mailto:care@example.com");
    const QJsonArray opened = SimulatedControlChannel::handle(json(R"({"query": "state"})"))["openedURLs"].toArray();
    EXPECT_EQ(opened, (QJsonArray{"http://127.0.0.1:8768/o/oauth2/v2/auth?state=s-1", "mailto:care@example.com"}));
}

}  // namespace simulated_scenario_test
