// The controller of one application on the simulated desktop: one panel per
// window that has been its main window, at most one shown, following window
// switches, moves, full screen and closed windows, and handing selections and
// "##" of the shown window to its panel.
#include <gtest/gtest.h>

#include <algorithm>

#include "DotFixture.h"
#include "Platform/Bundle.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/VEApplication.h"
#include "Velmora/dot/VEBrowserApplication.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "support/RecordingFakes.h"
#include "support/TempDir.h"
#include "Zudevoz/accessibility/AXObserver.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using Kind = InvokedCardWidget::Kind;

namespace {

struct Controller : test::DotDesktop {
    std::shared_ptr<VEApplication> app;

    ~Controller() { stop(); }
    // Lets go of the controller and waits until its subscriptions are gone.
    void stop() {
        app.reset();
        // Its observers of the application's element gone too, so that the next controller makes its own.
        test::drainMainQueue([&] {
            if (subscribedToAnything()) return false;
            auto observer = zudevoz::AXObserver::applicationObserver("com.example.notes");
            if (!observer) return true;
            const auto appElement = ax->applicationElement(test::notesPid);
            for (const auto& e : observer->elementObservers()) {
                if (appElement && e->element().platformElement() == *appElement) return false;
            }
            return true;
        }, std::chrono::seconds(10));
    }

    std::shared_ptr<VEApplication> make(const std::string& bundle, std::int32_t pid, bool visible) {
        auto running = workspace->application(pid).value_or(platform::RunningApplication{});
        return VEApplication::make(bundle, pid, running, visible, {});
    }
    // The notes application's controller, its subscriptions made and its first update done.
    void start(bool visible = true) {
        app = make("com.example.notes", test::notesPid, visible);
        ASSERT_TRUE(app);
        ASSERT_TRUE(test::drainMainQueue([&] {
            return (!visible || ax->registrationCount(element("notes.window"), "AXUIElementDestroyed") > 0) && subscribed();
        }));
    }
    bool subscribedToAnything() const {
        const auto appElement = ax->applicationElement(test::notesPid);
        if (!appElement) return false;
        for (const char* n : {"AXWindowMoved", "AXMainWindowChanged", "AXSelectedTextChanged", "AXValueChanged"}) {
            if (ax->registrationCount(*appElement, n) > 0) return true;
        }
        return false;
    }
    bool subscribed() const {
        return ax->registrationCount(*ax->applicationElement(test::notesPid), "AXWindowMoved") > 0 &&
               ax->registrationCount(*ax->applicationElement(test::notesPid), "AXMainWindowChanged") > 0;
    }
    // The window numbers of the panels, and of the one shown.
    std::vector<std::uint32_t> panels() const {
        std::vector<std::uint32_t> numbers;
        for (const auto& w : app->windows.load()) numbers.push_back(w->windowId);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    std::optional<std::uint32_t> shown() const {
        auto visible = app->visibleWindow.load();
        return visible ? std::optional(visible->windowId) : std::nullopt;
    }
    std::vector<std::uint32_t> onScreen() const {
        std::vector<std::uint32_t> numbers;
        for (const auto& w : app->windows.load()) {
            if (w->isVisible()) numbers.push_back(w->windowId);
        }
        return numbers;
    }
    bool settled(const std::function<bool()>& done) { return test::drainMainQueue(done, std::chrono::seconds(10)); }
    // Lets the work under way finish: notifications, the controller's queues, the main queue, twice over.
    void flush() {
        for (int round = 0; round < 2; ++round) {
            test::drainMainQueue();
            if (!app) continue;
            int done = 0;
            for (auto* q : {&app->dQ(), &app->highlighterQ(), &app->zidozerivQ(), &app->subscribeQ()}) q->async([&] { ++done; });
            test::drainMainQueue([&] { return done == 4; });
            test::drainMainQueue();
        }
    }
    std::size_t logged(std::string_view part) const {
        std::size_t n = 0;
        for (const auto& m : test::loggedMessages()) n += m.find(part) != std::string::npos;
        return n;
    }
};

} // namespace

TEST(VEApplication, AnApplicationThatDoesNotAnswerGetsNoController) {
    test::DotDesktop d;
    platform::RunningApplication gone{9999, "com.example.gone", "Gone"};
    EXPECT_EQ(VEApplication::make("com.example.gone", 9999, gone, true, {}), nullptr);
    EXPECT_TRUE(test::wasLogged("invalidApplicationInInit", "com.example.gone was invalid on initialization"));
    // Browsers get their own class, by exact identifier.
    Controller c;
    auto chrome = c.make("com.google.Chrome", test::chromePid, false);
    EXPECT_NE(dynamic_cast<VEBrowserApplication*>(chrome.get()), nullptr);
    EXPECT_EQ(VEApplication::dQLabel("com.velmora.app", "com.example.notes"), "com.velmora.app.VEApplication_com.example.notes");
    EXPECT_EQ(VEApplication::subscribeQLabel("com.velmora.app", "x"), "com.velmora.appVEApplication_x_UnsubscribeQ");
    EXPECT_EQ(c.app, nullptr);
    EXPECT_EQ(chrome->dQ().label(), platform::Bundle::identifier() + ".VEApplication_com.google.Chrome");
    EXPECT_EQ(chrome->highlighterQ().label(), platform::Bundle::identifier() + ".Highlighter_com.google.Chrome");
    EXPECT_EQ(chrome->zidozerivQ().label(), platform::Bundle::identifier() + ".Zidozeriv_com.google.Chrome");
}

TEST(VEApplication, TheMainWindowGetsAPanelShownOnlyWhileTheApplicationMayShowIt) {
    Controller c;
    c.start(false);
    // Not visible: no panel yet.
    c.flush();
    EXPECT_TRUE(c.panels().empty());
    EXPECT_EQ(c.shown(), std::nullopt);
    c.app->setIsVisible(true);
    ASSERT_TRUE(c.settled([&] { return c.onScreen() == std::vector<std::uint32_t>{test::groceriesWindow}; }));
    EXPECT_EQ(c.shown(), test::groceriesWindow);
    // The same value again: no log, no update.
    const auto updates = c.logged("updateMainWindow:");
    c.app->setIsVisible(true);
    c.flush();
    EXPECT_EQ(c.logged("updateMainWindow:"), updates);
    c.app->setIsVisible(false);
    ASSERT_TRUE(c.settled([&] { return c.onScreen().empty(); }));
    EXPECT_EQ(c.shown(), std::nullopt);
    EXPECT_EQ(c.panels(), std::vector<std::uint32_t>{test::groceriesWindow});
    EXPECT_TRUE(test::loggedContaining("setIsVisible: com.example.notes visible: true -> false"));
}

TEST(VEApplication, SwitchingMainWindowsSwapsThePanelsAndReusesThem) {
    Controller c;
    c.start();
    ASSERT_TRUE(c.settled([&] { return c.onScreen() == std::vector<std::uint32_t>{test::groceriesWindow}; }));
    // A burst of notifications gives one update.
    const auto updates = c.logged("set to visible");
    c.send(R"({"event": "focusWindow", "window": 5102})");
    c.send(R"({"event": "notify", "window": 5102, "notification": "AXMainWindowChanged"})");
    c.send(R"({"event": "notify", "window": 5102, "notification": "AXFocusedWindowChanged"})");
    ASSERT_TRUE(c.settled([&] { return c.onScreen() == std::vector<std::uint32_t>{test::recipesWindow}; }));
    EXPECT_EQ(c.panels(), (std::vector<std::uint32_t>{test::groceriesWindow, test::recipesWindow}));
    EXPECT_EQ(c.logged("set to visible"), updates + 1);
    // Back: the first panel again, no third one.
    c.send(R"({"event": "focusWindow", "window": 5101})");
    ASSERT_TRUE(c.settled([&] { return c.onScreen() == std::vector<std::uint32_t>{test::groceriesWindow}; }));
    EXPECT_EQ(c.panels().size(), 2u);
}

TEST(VEApplication, ThePanelFollowsMovesAndHidesInFullScreen) {
    Controller c;
    c.start();
    ASSERT_TRUE(c.settled([&] { return c.onScreen().size() == 1; }));
    auto panel = c.app->window(test::groceriesWindow);
    ASSERT_TRUE(c.settled([&] { return panel->frame().x() == 172; }));
    const QPointF start = panel->frame().topLeft();
    c.send(R"({"event": "moveWindow", "window": 5101, "x": 250, "y": 140})");
    ASSERT_TRUE(c.settled([&] { return panel->frame().topLeft() == start + QPointF(50, -40); }));
    // Full screen: no dot. Back out (a resize of the same window): the dot again.
    c.send(R"({"event": "fullScreen", "window": 5101, "fullScreen": true})");
    ASSERT_TRUE(c.settled([&] { return c.onScreen().empty(); }));
    EXPECT_EQ(c.shown(), std::nullopt);
    c.send(R"({"event": "fullScreen", "window": 5101, "fullScreen": false})");
    ASSERT_TRUE(c.settled([&] { return c.onScreen().size() == 1; }));
    // A move of a window without a panel is only logged.
    c.send(R"({"event": "moveWindow", "window": 5102, "x": 10, "y": 10})");
    ASSERT_TRUE(c.settled([&] { return test::loggedContaining("window move fired for unknown window: AXWindow 5102 [[5101]] [com.example.notes]"); }));
    EXPECT_EQ(c.panels(), std::vector<std::uint32_t>{test::groceriesWindow});
}

TEST(VEApplication, AMinimizedMainWindowKeepsTheDotADialogHidesIt) {
    Controller c;
    c.start();
    ASSERT_TRUE(c.settled([&] { return c.onScreen().size() == 1; }));
    c.send(R"({"event": "minimize", "window": 5101, "minimized": true})");
    c.flush();
    EXPECT_EQ(c.onScreen(), std::vector<std::uint32_t>{test::groceriesWindow});
    // A dialog as the main window is no real window.
    c.send(R"({"event": "openWindow", "bundleIdentifier": "com.example.notes",
               "window": {"number": 5103, "title": "Save?", "bounds": {"x": 300, "y": 200, "width": 300, "height": 200},
                          "element": {"subrole": "AXDialog"}}})");
    c.send(R"({"event": "focusWindow", "window": 5103})");
    ASSERT_TRUE(c.settled([&] { return c.onScreen().empty(); }));
    EXPECT_TRUE(test::loggedContaining("updateMainWindow: non-real window role: AXWindow, subrole: AXDialog"));
    EXPECT_EQ(c.panels(), std::vector<std::uint32_t>{test::groceriesWindow});
}

TEST(VEApplication, AClosedWindowTakesItsPanelAndSubscriptionWithIt) {
    Controller c;
    c.start();
    ASSERT_TRUE(c.settled([&] { return c.onScreen().size() == 1; }));
    auto panel = c.app->window(test::groceriesWindow);
    const auto registrations = c.ax->registrationCount(test::notesPid);
    c.send(R"({"event": "closeWindow", "number": 5101})");
    ASSERT_TRUE(c.settled([&] { return c.panels().empty() && !panel->isVisible(); }));
    // The other window becomes the main one and gets its panel: one destroy subscription out, one in.
    c.send(R"({"event": "focusWindow", "window": 5102})");
    ASSERT_TRUE(c.settled([&] {
        return c.panels() == std::vector<std::uint32_t>{test::recipesWindow} && c.onScreen().size() == 1 &&
               c.ax->registrationCount(test::notesPid) == registrations;
    }));
    // A destroy notice of an element that is no panel's window changes nothing.
    c.send(R"({"event": "notify", "ref": "recipes.body", "notification": "AXUIElementDestroyed"})");
    c.flush();
    EXPECT_EQ(c.panels(), std::vector<std::uint32_t>{test::recipesWindow});
}

TEST(VEApplication, APanelWithoutADestroySubscriptionIsDroppedAndOrderedOut) {
    Controller c;
    c.ax->scriptAddNotificationErrors(test::notesPid, "AXUIElementDestroyed", {platform::AXError::notificationUnsupported});
    c.app = c.make("com.example.notes", test::notesPid, true);
    ASSERT_TRUE(c.settled([&] { return test::wasLogged("failSubscribeWindowDestroyForApp|com.example.notes|5101",
                                                       "fail to subscribe to UIElement Destroy for window 5101: com.example.notes"); }));
    ASSERT_TRUE(c.settled([&] { return c.panels().empty() && c.shown() == std::nullopt; }));
    EXPECT_TRUE(c.onScreen().empty());
}

TEST(VEApplication, SelectionsAndTheTriggerOfTheShownWindowReachItsPanel) {
    Controller c;
    c.start();
    ASSERT_TRUE(c.settled([&] { return c.onScreen().size() == 1; }));
    auto model = c.app->window(test::groceriesWindow)->dotsVM();
    const auto widget = [&] { return model->invokedCardWidgetType.value().kind(); };
    // A selection in a search field, or in another window, is no offer.
    c.send(R"({"event": "select", "ref": "notes.search", "range": {"location": 0, "length": 6}})");
    c.send(R"({"event": "select", "ref": "recipes.body", "range": {"location": 0, "length": 9}})");
    c.flush();
    EXPECT_EQ(widget(), Kind::home);
    c.send(R"({"event": "select", "ref": "notes.body", "range": {"location": 4, "length": 6}})");
    ASSERT_TRUE(c.settled([&] { return widget() == Kind::highlighterOptions; }));
    // Moving the focus returns the options to the home page.
    c.send(R"({"event": "focus", "ref": "notes.button"})");
    ASSERT_TRUE(c.settled([&] { return widget() == Kind::home; }));
    // "##" in the focused text area opens text generation.
    c.send(R"({"event": "focus", "ref": "notes.body"})");
    c.send(R"({"event": "type", "ref": "notes.body", "text": "##"})");
    ASSERT_TRUE(c.settled([&] { return model->invokedCardState.value() == InvokedCardState::card; }));
    EXPECT_EQ(widget(), Kind::zidozerivAiGenerate);
}

TEST(VEApplication, TextFeaturesTurnedOffAtTheStartListenToNothing) {
    Controller c;
    SettingsManager::shared().setHighlighterEnabled(false);
    SettingsManager::shared().setZidozerivEnabled(false);
    c.start();
    const auto appElement = *c.ax->applicationElement(test::notesPid);
    EXPECT_EQ(c.ax->registrationCount(appElement, "AXSelectedTextChanged"), 0);
    EXPECT_EQ(c.ax->registrationCount(appElement, "AXValueChanged"), 0);
    SettingsManager::shared().setHighlighterEnabled(true);
    SettingsManager::shared().setZidozerivEnabled(true);
}

TEST(VEApplication, TextFeaturesTurnedOffLaterDropTheirNotifications) {
    Controller c;
    c.start();
    ASSERT_TRUE(c.settled([&] { return c.onScreen().size() == 1; }));
    SettingsManager::shared().setHighlighterEnabled(false);
    auto model = c.app->window(test::groceriesWindow)->dotsVM();
    c.send(R"({"event": "select", "ref": "notes.body", "range": {"location": 4, "length": 6}})");
    c.flush();
    EXPECT_EQ(model->invokedCardWidgetType.value().kind(), Kind::home);
    SettingsManager::shared().setHighlighterEnabled(true);
}

TEST(VEApplication, OnlyAnApplicationThatQuitEndsItsMeetingsRecording) {
    Controller c;
    auto& recorder = AudioRecorderManager::shared();
    test::TempDir recordings;
    const auto session = test::makeFakeSession(recordings.path(), MeetingPlatform::google_chrome, RecordingSession::StartType::automatic);
    recorder.recordingSession.send(session);
    // Lets go of a controller once its queued work is done, so that its end runs here and now.
    const auto release = [&](std::shared_ptr<VEApplication>& controller) {
        std::swap(c.app, controller);
        c.flush();
        std::weak_ptr<VEApplication> gone = c.app;
        c.app.reset();
        EXPECT_TRUE(gone.expired());
    };
    // Released while Chrome runs for another reason (signed out, say): the recording goes on.
    auto chrome = c.make("com.google.Chrome", test::chromePid, false);
    ASSERT_TRUE(chrome);
    release(chrome);
    EXPECT_EQ(recorder.recordingSession.value(), session);
    // Another application's controller never touches it.
    auto notes = c.make("com.example.notes", test::notesPid, false);
    c.send(R"({"event": "quit", "bundleIdentifier": "com.example.notes"})");
    release(notes);
    EXPECT_EQ(recorder.recordingSession.value(), session);
    // Chrome quits: its controller's end ends the recording.
    chrome = c.make("com.google.Chrome", test::chromePid, false);
    ASSERT_TRUE(chrome);
    c.send(R"({"event": "quit", "bundleIdentifier": "com.google.Chrome"})");
    release(chrome);
    EXPECT_TRUE(test::drainMainQueue([&] { return recorder.recordingSession.value() == nullptr; }));
    EXPECT_TRUE(test::loggedContaining("com.google.Chrome deinit - recording " + session->id + " stopping"));
}
