// The tray item's menu in each state, its actions, and the developer submenu.
#include "ShellFixture.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "Platform/sim/SimulatedCrashReporting.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/shell/AppMenu.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/StatusBarItem.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/Persister.h"
#include "support/Gallery.h"
#include "support/RecordedEvents.h"
#include "support/RecordingFakes.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::test;
using app::StatusBarItem;
using Command = telemetry::Command;
using Titles = std::vector<std::string>;

namespace {

class StatusBar : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        app::Activity::setAnimationsEnabled(false);
        workspace = platform::sim::SimulatedWorkspace::install();
        app::Alerts::clearAsked();
        maestro().observeState();
        ASSERT_TRUE(drainMainQueue([&] { return maestro().presenter().statusBarMenu() != nullptr; }));
    }
    void TearDown() override {
        app::AudioRecorderManager::shared().recordingSession.send(nullptr);
        zudevoz::Zudevoz::shared().resume();
        Profile::current().load()->send(nullptr);
        Gatekeeper::reset();
        ShellFixture::TearDown();
    }
    StatusBarItem& item() { return *maestro().presenter().statusBarMenu(); }

    // The menu's titles, "-" for a separator; a submenu's titles follow in brackets.
    static Titles titles(const QMenu& menu) {
        Titles out;
        for (auto* a : menu.actions()) {
            if (a->isSeparator()) {
                out.push_back("-");
                continue;
            }
            out.push_back(a->text().toStdString());
            if (a->menu()) {
                out.push_back("[");
                for (auto& t : titles(*a->menu())) out.push_back(t);
                out.push_back("]");
            }
        }
        return out;
    }
    Titles shownTitles() {
        drainMainQueue();
        return titles(item().menu());
    }
    QAction* action(const QMenu& menu, const QString& title) {
        for (auto* a : menu.actions()) {
            if (a->text() == title) return a;
            if (a->menu()) {
                if (auto* found = action(*a->menu(), title)) return found;
            }
        }
        return nullptr;
    }
    void trigger(const QString& title) {
        auto* a = action(item().menu(), title);
        ASSERT_TRUE(a) << title.toStdString();
        a->trigger();
        drainMainQueue();
    }
    // A signed-in user; the developer submenu is for the maker's own addresses.
    void signInAs(const std::string& email) {
        Profile::current().load()->send(
            std::make_shared<Profile>(LocalStack::testUserId, "Ada", "Lovelace", std::nullopt, email, "Ada Lovelace", std::nullopt, false));
        Gatekeeper::reset();
        signIn();
        drainMainQueue([&] { return maestro().signedInMaestro() && maestro().signedInMaestro()->windowModelStarted(); });
        // The landing view's first choice of page (every tutorial done: Ask) is over before the menu is used.
        ASSERT_TRUE(showsEventually("signedIn(landing(ask_velmora(nil)))"));
    }
    // A menu that was never opened has not laid itself out yet.
    static void snapshotMenu(QMenu& menu, const std::string& name) {
        menu.adjustSize();
        snapshot(menu, name);
    }
    void deleteAnswers(int eventsStatus) {
        stack.backend.on("DELETE", "/v1/event", FakeBackend::Reply::json(eventsStatus, "{}"));
        stack.backend.on("DELETE", "/v1/item", FakeBackend::Reply::json(200, "{}"));
        stack.backend.on("DELETE", "/v1/moment", FakeBackend::Reply::json(200, "{}"));
    }

    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
};

const Titles applicationMenu = {"Velmora", "[", "About Velmora", "Reset All Settings", "]"};
const Titles signedOutMenu = {"Log In", "Velmora", "[", "About Velmora", "Reset All Settings", "]", "Quit Velmora"};
const Titles pauseMenu = {"Pause Velmora", "[", "For 30 seconds", "For 4 hours", "Until tomorrow", "]"};
const Titles deleteMenu = {"Delete Everything", "[", "From Last Hour", "From Last Day", "From Last Week", "]"};

Titles join(std::initializer_list<Titles> parts) {
    Titles out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(StatusBar, TheMenuFollowsSignInPermissionsAndPause) {
    // Created while signed out: the sign-in screen comes up at once.
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    EXPECT_EQ(shownTitles(), signedOutMenu);
    snapshotMenu(item().menu(), "status-bar-signed-out");
    // "Log In" brings the sign-in screen back from wherever the window was.
    maestro().presenter().show(State::firstInstall());
    RecordedEvents opened;
    trigger("Log In");
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    ASSERT_EQ(opened.of(Command::velmora_opened).size(), 1u);
    EXPECT_EQ(opened.of(Command::velmora_opened)[0].second,
              (std::map<std::string, std::string>{{"modality", "status_bar"}, {"onboarding_complete", "true"}, {"login_status", "false"}}));

    signInAs(LocalStack::testEmail);
    const Titles full = join({{"Open Velmora", "-", "Upload Audio File", "-"}, pauseMenu, deleteMenu, {"-", "Settings", "-"}, applicationMenu,
                              {"Quit Velmora", "-"}});
    const Titles fullMenu = titles(item().menu());
    ASSERT_GE(fullMenu.size(), full.size());
    EXPECT_EQ(Titles(fullMenu.begin(), fullMenu.begin() + std::ptrdiff_t(full.size())), full);
    EXPECT_EQ(fullMenu[full.size()], "Internal Settings");
    snapshotMenu(item().menu(), "status-bar-signed-in");

    // A missing permission leaves only the window, the application's commands and quitting (and the developer tools).
    setPermission(PrivacyService::microphone, Status::denied);
    EXPECT_TRUE(drainMainQueue([&] { return action(item().menu(), "Settings") == nullptr; }));
    const Titles reduced = shownTitles();
    const Titles reducedStart = join({{"Open Velmora", "-"}, applicationMenu, {"Quit Velmora", "-", "Internal Settings"}});
    ASSERT_GE(reduced.size(), reducedStart.size());
    EXPECT_EQ(Titles(reduced.begin(), reduced.begin() + std::ptrdiff_t(reducedStart.size())), reducedStart);
    setPermission(PrivacyService::microphone, Status::authorized);

    // Paused capture offers to resume; resuming brings the choices back.
    EXPECT_TRUE(drainMainQueue([&] { return action(item().menu(), "For 4 hours") != nullptr; }));
    RecordedEvents events;
    trigger("For 4 hours");
    EXPECT_TRUE(zudevoz::Zudevoz::shared().paused());
    ASSERT_EQ(events.of(Command::paused).size(), 1u);
    EXPECT_EQ(events.of(Command::paused)[0].second.at("duration"), "4 hours");
    EXPECT_TRUE(drainMainQueue([&] { return action(item().menu(), "Resume Velmora") != nullptr; }));
    EXPECT_FALSE(action(item().menu(), "Pause Velmora"));
    snapshotMenu(item().menu(), "status-bar-paused");
    trigger("Resume Velmora");
    EXPECT_FALSE(zudevoz::Zudevoz::shared().paused());
    EXPECT_TRUE(drainMainQueue([&] { return action(item().menu(), "Pause Velmora") != nullptr; }));

    // Signed out again: the developer tools go whatever the flag says.
    signOut();
    EXPECT_TRUE(drainMainQueue([&] { return titles(item().menu()) == signedOutMenu; }));
}

// On this desktop the tray item is the user's way back: a left click opens the
// menu, which brings a closed window back and offers About and Reset All Settings.
TEST_F(StatusBar, ALeftClickOpensTheMenuWhichBringsTheWindowBackAndOffersTheApplicationMenu) {
    signInAs(LocalStack::testEmail);
    auto& window = maestro().presenter().mainWindow();
    window.close();
    ASSERT_TRUE(drainMainQueue([&] { return !window.isVisible(); }));

    RecordedEvents events;
    Q_EMIT item().statusItem().activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(drainMainQueue([&] { return item().menu().isVisible(); }));
    EXPECT_EQ(events.of(Command::velmora_status_bar_icon_clicked).size(), 1u);
    // In the application's face and card, not the desktop's theme.
    EXPECT_EQ(item().menu().font().family(), app::style::font("MatterSQTrial-Regular", 14).family());
    EXPECT_EQ(item().menu().font().pixelSize(), 14);
    snapshot(item().menu(), "status-menu-signed-in");
    item().menu().hide();
    drainMainQueue();

    trigger("Open Velmora");
    EXPECT_TRUE(drainMainQueue([&] { return window.isVisible(); }));
    // The same with a permission missing: the window comes back on the permission steps.
    setPermission(PrivacyService::microphone, Status::denied);
    EXPECT_TRUE(drainMainQueue([&] { return action(item().menu(), "Settings") == nullptr; }));
    drainMainQueue();
    window.close();
    ASSERT_TRUE(drainMainQueue([&] { return !window.isVisible(); }));
    trigger("Open Velmora");
    EXPECT_TRUE(drainMainQueue([&] { return window.isVisible(); }));
    setPermission(PrivacyService::microphone, Status::authorized);

    // The application menu's own actions, not copies.
    EXPECT_EQ(action(item().menu(), "About Velmora"), maestro().presenter().appMenu().aboutAction());
    EXPECT_EQ(action(item().menu(), "Reset All Settings"), maestro().presenter().appMenu().resetAction());
}

TEST_F(StatusBar, WithoutTheFlagThereIsNoDeveloperMenu) {
    signInAs("ada@example.com");
    EXPECT_FALSE(action(item().menu(), "Internal Settings"));
    EXPECT_EQ(shownTitles().back(), "Quit Velmora");
}

TEST_F(StatusBar, TheDeveloperMenuFollowsAProfileThatComesAfterTheSignIn) {
    signInAs(LocalStack::testEmail);
    auto profile = Profile::current().load()->value();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(action(item().menu(), "Internal Settings"));
    // The profile goes and comes back while the sign-in stands, as it does when it loads after it.
    Profile::current().load()->send(nullptr);
    Gatekeeper::reset();
    EXPECT_TRUE(drainMainQueue([&] { return action(item().menu(), "Internal Settings") == nullptr; }));
    Profile::current().load()->send(profile);
    EXPECT_TRUE(drainMainQueue([&] { return action(item().menu(), "Internal Settings") != nullptr; }));
}

TEST_F(StatusBar, PauseOptionsByTitle) {
    struct Case {
        const char* title;
        std::optional<double> seconds; // none: not an option
    };
    const Case cases[] = {
        {"For 30 seconds", 30}, {"For 15 minutes", 15 * 60}, {"For 4 hours", 4 * 3600}, {"Until tomorrow", std::nullopt}, {"For ever", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto option = StatusBarItem::pauseOption(c.title);
        EXPECT_EQ(option.has_value(), std::string(c.title) != "For ever");
        if (option && c.seconds) {
            EXPECT_NEAR(StatusBarItem::interval(*option), *c.seconds, 1.0);
        }
    }
    // Until tomorrow: the same clock time on the next calendar day.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_NEAR(StatusBarItem::interval(StatusBarItem::PauseOption::until_tomorrow, now), now.secsTo(now.addDays(1)), 1.0);

    // A title that names no option leaves capture alone.
    item().pause("For ever");
    EXPECT_FALSE(zudevoz::Zudevoz::shared().paused());
    item().pause("For 15 minutes");
    EXPECT_TRUE(zudevoz::Zudevoz::shared().paused());
}

TEST_F(StatusBar, ARecordingInProgressShowsItsPlatformAndTheRecordingIcon) {
    signInAs(LocalStack::testEmail);
    using RecordingState = app::RecordingSession::State;
    test::TempDir recordings;
    for (auto state : {RecordingState::initialized, RecordingState::starting, RecordingState::started, RecordingState::stopping,
                       RecordingState::stopped}) {
        SCOPED_TRACE(int(state));
        auto session = test::makeFakeSession(recordings.path(), MeetingPlatform::zoom);
        session->state.send(state);
        app::AudioRecorderManager::shared().recordingSession.send(session);
        VelmoraNotifications::post(VelmoraNotifications::recordingStateChanged);
        drainMainQueue();
        const bool started = state == RecordingState::started;
        EXPECT_EQ(item().showsRecording(), started);
        auto* line = action(item().menu(), "Transcribing Zoom");
        EXPECT_EQ(line != nullptr, started);
        if (line) {
            EXPECT_FALSE(line->isEnabled());
            EXPECT_EQ(titles(item().menu())[3], "-");
            snapshotMenu(item().menu(), "status-bar-recording");
        }
    }
}

TEST_F(StatusBar, DeletingAsksFirstThenSendsThreeRequestsAndTellsTheOutcome) {
    signInAs(LocalStack::testEmail);
    deleteAnswers(200);
    RecordedEvents events;

    // Cancelled: nothing is sent or recorded.
    app::Alerts::answerNextWith({1});
    trigger("From Last Day");
    ASSERT_EQ(app::Alerts::asked().size(), 1u);
    EXPECT_EQ(app::Alerts::asked()[0], (app::AlertQuestion{"Delete all items Velmora has captured from last day?",
                                                           "This action will take a few minutes and cannot be undone.",
                                                           {"Yes, Delete All Items From Last Day", "Cancel"}}));
    EXPECT_TRUE(stack.backend.requests("/v1/event").empty());
    EXPECT_TRUE(events.of(Command::delete_everything_clicked).empty());

    struct Case {
        int eventsStatus;
        const char* outcome;
    };
    const Case cases[] = {
        {200, "Velmora Deleted All Items From Last Hour!"},
        {500, "Velmora Failed to Delete All Items From Last Hour. Please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        deleteAnswers(c.eventsStatus);
        app::Alerts::clearAsked();
        const auto before = stack.backend.requests("/v1/moment").size();
        app::Alerts::answerNextWith({0, 0});
        trigger("From Last Hour");
        ASSERT_TRUE(drainMainQueue([&] { return app::Alerts::asked().size() == 2; }));
        EXPECT_EQ(app::Alerts::asked()[1].message.toStdString(), c.outcome);
        ASSERT_EQ(stack.backend.requests("/v1/moment").size(), before + 1);
        // Each request starts an hour back, in the backend's date format.
        for (const char* path : {"/v1/event", "/v1/item", "/v1/moment"}) {
            const auto request = stack.backend.requests(path).back();
            EXPECT_EQ(request.method, "DELETE");
            const auto text = request.query.queryItemValue("since", QUrl::FullyDecoded).toStdString();
            const auto since = Persister::dateFormatter().date(text);
            ASSERT_TRUE(since) << text;
            EXPECT_NEAR(double(since->secsTo(QDateTime::currentDateTimeUtc())), 3600.0, 60.0);
        }
    }
    const auto recorded = events.of(Command::delete_everything_clicked);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].second.at("value"), "last_hour");
}

TEST_F(StatusBar, OpeningAndClosingTheMenuAndItsPages) {
    signInAs(LocalStack::testEmail);
    RecordedEvents events;
    Q_EMIT item().menu().aboutToShow();
    Q_EMIT item().menu().aboutToShow();
    EXPECT_EQ(events.of(Command::velmora_status_bar_icon_clicked).size(), 2u);
    // Rebuilt from scratch: the old actions are gone (a new one may reuse an old one's address).
    QPointer<QAction> before = item().menu().actions().front();
    Q_EMIT item().menu().aboutToHide();
    drainMainQueue();
    EXPECT_TRUE(before.isNull());
    EXPECT_FALSE(item().menu().actions().isEmpty());

    trigger("Settings");
    EXPECT_TRUE(showsEventually("signedIn(landing(settings(preferences)))"));
    const auto opened = events.of(Command::velmora_opened);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second.at("modality"), "status_bar");
    EXPECT_EQ(opened[0].second.at("source"), "settings_page_opened");
    // The page reports where it was opened from, then falls back to the client.
    EXPECT_TRUE(drainMainQueue([&] {
        const auto pages = events.of(Command::settings_preferences_opened);
        return !pages.empty() && pages.back().second.at("source") == "status_bar";
    }));
    EXPECT_EQ(app::SettingsManager::shared().settingsAppearanceSource.load(), telemetry::MDValues::client);

    trigger("Upload Audio File");
    EXPECT_TRUE(drainMainQueue([&] { return maestro().presenter().developerWindow("audioTranscriptionPanel") != nullptr; }));
}

TEST_F(StatusBar, TheDeveloperMenuListsStacksAndApplicationsAndOpensTheWindows) {
    workspace->launch({4001, "com.zeta.app", "Zeta", false, true});
    workspace->launch({4002, std::nullopt, "No Bundle", false, true});
    workspace->launch({4003, "com.alpha.app", "Alpha", false, true});
    signInAs(LocalStack::testEmail);
    auto* internal = action(item().menu(), "Internal Settings");
    ASSERT_TRUE(internal && internal->menu());
    const Titles developer = titles(*internal->menu());
    // Stacks sorted, the active one checked.
    auto* stacks = action(*internal->menu(), "Choose Stack");
    ASSERT_TRUE(stacks && stacks->menu());
    std::vector<std::string> names;
    for (auto* a : stacks->menu()->actions()) {
        names.push_back(a->text().toStdString());
        EXPECT_EQ(a->isChecked(), std::optional<std::string>(a->text().toStdString()) == Cloud::shared().activeStack());
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_FALSE(names.empty());
    // Applications with a bundle identifier only, in order.
    auto* graphs = action(*internal->menu(), "Print Accessibility Graph");
    ASSERT_TRUE(graphs && graphs->menu());
    Titles apps;
    for (auto* a : graphs->menu()->actions()) apps.push_back(a->text().toStdString());
    EXPECT_TRUE(std::is_sorted(apps.begin(), apps.end()));
    EXPECT_NE(std::find(apps.begin(), apps.end(), "com.alpha.app"), apps.end());
    EXPECT_EQ(std::find(apps.begin(), apps.end(), "No Bundle"), apps.end());
    const Titles tools = {"Simulate a crash", "Import browser history", "Sync Google Calendar", "Trigger an update check", "Reset First Install Flag",
                          "Reset tutorials", "Find client log", "Display Event Stream", "Display DOR list", "Display Telemetry list",
                          "Display Extension Debug Panel", "Display Upload Queue"};
    const auto separator = std::find(developer.begin(), developer.end(), "-");
    ASSERT_NE(separator, developer.end());
    EXPECT_EQ(Titles(separator + 1, developer.end()), tools);
    snapshotMenu(*internal->menu(), "status-bar-internal-settings");

    // Rebuilt menus hold one developer submenu.
    item().refresh();
    const Titles rebuilt = titles(item().menu());
    EXPECT_EQ(std::count(rebuilt.begin(), rebuilt.end(), "Internal Settings"), 1);

    struct Window {
        const char* title;
        const char* objectName;
    };
    for (const auto& w : {Window{"Display Event Stream", "eventStreamWindow"}, Window{"Display DOR list", "dorListWindow"},
                          Window{"Display Telemetry list", "telemetryPanel"}, Window{"Display Extension Debug Panel", "extensionDebugPanel"},
                          Window{"Display Upload Queue", "uploadQueueStreamWindow"}}) {
        SCOPED_TRACE(w.title);
        trigger(w.title);
        auto* window = maestro().presenter().developerWindow(w.objectName);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        // A second request brings the same window back.
        window->hide();
        trigger(w.title);
        EXPECT_EQ(maestro().presenter().developerWindow(w.objectName), window);
        EXPECT_TRUE(window->isVisible());
    }

    auto crashes = std::dynamic_pointer_cast<platform::sim::SimulatedCrashReporting>(platform::CrashReporting::shared());
    if (crashes) {
        const auto reports = crashes->reports().size();
        trigger("Simulate a crash");
        EXPECT_EQ(crashes->reports().size(), reports + 1);
    }
    trigger("Find client log");
    ASSERT_FALSE(workspace->opened().empty());
    EXPECT_EQ(workspace->opened().back().url, "file://" + root.path().string());
}

TEST_F(StatusBar, ChangingTheStackSignsOutFirstAndMovesTheCheckMark) {
    // A second stack on the same fake backend.
    std::string config = stack.configYaml(root.path());
    const std::string marker = "stacks:\n  default: local\n";
    config.insert(config.find(marker) + marker.size(),
                  "  staging:\n    api: http://127.0.0.1:" + std::to_string(stack.backend.port()) + "\n    approot: " +
                      (root / "staging").string() + "\n");
    resources.write("config.yaml", config);
    Config::resetForTesting();
    ASSERT_TRUE(Cloud::shared().configure("local"));
    signInAs(LocalStack::testEmail);
    const auto checked = [&] {
        std::vector<std::string> on;
        auto* stacks = action(item().menu(), "Choose Stack");
        for (auto* a : stacks ? stacks->menu()->actions() : QList<QAction*>{}) {
            if (a->isChecked()) on.push_back(a->text().toStdString());
        }
        return on;
    };
    EXPECT_EQ(checked(), std::vector<std::string>{"local"});
    ASSERT_TRUE(action(item().menu(), "staging"));

    trigger("staging");
    EXPECT_TRUE(drainMainQueue([&] { return Cloud::shared().activeStack() == std::optional<std::string>("staging"); }));
    EXPECT_FALSE(AuthRepository::shared().authState.value().isSignedIn());
    EXPECT_TRUE(drainMainQueue([&] { return titles(item().menu()) == signedOutMenu; }));
    // Signed in again on the new stack, the check mark has moved.
    signInAs(LocalStack::testEmail);
    EXPECT_EQ(checked(), std::vector<std::string>{"staging"});
}

} // namespace
