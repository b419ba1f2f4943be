#include "ShellFixture.h"
#include "Velmora/shell/MainView.h"

#include "Platform/AccessibilityErrorLog.h"
#include "Platform/LaunchArguments.h"
#include "Platform/sim/SimulatedSharedApplication.h"
#include "Platform/sim/SimulatedUserNotifications.h"
#include "Platform/sim/SimulatedWindowModel.h"
#include "Velmora/shell/DeepLinker.h"
#include "Velmora/shell/SignedInMaestro.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/system/UserNotificationCenter.h"
#include "support/CloudTestSupport.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class Routing : public ShellFixture {
protected:
    const std::string ask = "signedIn(landing(ask_velmora(nil)))";
};

TEST_F(Routing, FollowsSignInPermissionsAndSignOutKeepingOneSignedInCoordinator) {
    maestro().observeState();
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    EXPECT_EQ(maestro().signedInMaestro(), nullptr);

    signIn();
    // The landing page, then the page the tutorial check chooses (every tutorial done: Ask).
    EXPECT_TRUE(showsEventually(ask));
    auto* coordinator = maestro().signedInMaestro();
    ASSERT_NE(coordinator, nullptr);
    EXPECT_TRUE(drainMainQueue([&] { return coordinator->windowModelStarted(); }));

    // A permission lost later: the greeting first, then the permission steps; the services keep running.
    setPermission(PrivacyService::microphone, Status::denied);
    EXPECT_TRUE(showsEventually("signedIn(welcomeBeforePermission(Ada))"));
    app::SettingsManager::shared().setIsFirstInstallBeforePermissions(false);
    setPermission(PrivacyService::screenCapture, Status::denied);
    EXPECT_TRUE(showsEventually("signedIn(permissions)"));
    EXPECT_EQ(maestro().signedInMaestro(), coordinator);

    // Granted again: the end of the permission steps asks for the all-set screen, then the landing
    // page follows, with the same coordinator.
    setPermission(PrivacyService::microphone, Status::authorized);
    setPermission(PrivacyService::screenCapture, Status::authorized);
    EXPECT_TRUE(showsEventually("signedIn(landing(allSet))"));
    maestro().presenter().mainWindow().mainView().finishAllSet();
    EXPECT_TRUE(showsEventually(ask));
    EXPECT_EQ(maestro().signedInMaestro(), coordinator);
    EXPECT_EQ(blocklistSyncs(), 1u);

    signOut();
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    EXPECT_EQ(maestro().signedInMaestro(), nullptr);

    // A new sign-in starts a new coordinator, which runs the whole start again.
    signIn();
    EXPECT_TRUE(showsEventually(ask));
    ASSERT_NE(maestro().signedInMaestro(), nullptr);
    EXPECT_TRUE(stack.backend.waitForRequests(1) && drainMainQueue([&] { return blocklistSyncs() == 2; }));
}

TEST_F(Routing, TheSignedInCoordinatorForwardsTheAccessibilityLogAndEndsTheApplicationWithoutWindowTracking) {
    auto application = platform::sim::SimulatedSharedApplication::install();
    auto model = platform::sim::SimulatedWindowModel::install();
    model->setStartFailure("no access to the windows");
    maestro().observeState();
    signIn();
    EXPECT_TRUE(showsEventually(ask));
    ASSERT_TRUE(drainMainQueue([&] { return application->terminations() == 1; }));
    EXPECT_TRUE(wasLogged(std::nullopt, "window-tracking model failed to initialize: no access to the windows"));
    EXPECT_EQ(maestro().signedInMaestro()->veManager(), nullptr);

    // The wrapper's own error entries reach the log while the coordinator lives, and only then.
    platform::AccessibilityErrorLog::publish({"axReadFailed", "element stopped answering"});
    EXPECT_TRUE(wasLogged("axReadFailed", "element stopped answering"));
    signOut();
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    platform::AccessibilityErrorLog::publish({"axAfterSignOut", "not forwarded"});
    EXPECT_FALSE(loggedContaining("axAfterSignOut"));
    model->setStartFailure(std::nullopt);
}

TEST_F(Routing, ChoosesTheLandingPageFromTheAllSetRequestAndTheVerification) {
    maestro().observeState();
    auto& auth = AuthRepository::shared().authState;
    UserProfile ada;
    ada.id = LocalStack::testUserId;
    ada.name = "Ada Lovelace";

    // Just verified: the welcome, then the landing page one second later.
    auth.send(AuthState::signedIn(ada, AuthState::VerificationState::loginLink));
    EXPECT_TRUE(showsEventually("signedIn(landing(recentlyVerified(loginLink)))"));
    EXPECT_TRUE(showsEventually(ask));

    // The all-set request wins over a verification.
    auth.send(AuthState::notSignedIn());
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    model().shouldPresentAllSet = true;
    auth.send(AuthState::signedIn(ada, AuthState::VerificationState::emailVerification));
    EXPECT_TRUE(showsEventually("signedIn(landing(allSet))"));
}

TEST_F(Routing, AQuietStartAppliesLandingPagesWithoutShowingTheWindow) {
    platform::LaunchArguments::replace(std::vector<std::string>{"velmora", "quiet_start"});
    maestro().observeState();
    // Pages that need the user are shown even in a quiet start.
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    EXPECT_TRUE(maestro().presenter().mainWindow().isVisible());
    maestro().presenter().mainWindow().hide();

    signIn();
    EXPECT_TRUE(showsEventually("signedIn(landing(loading))"));
    EXPECT_FALSE(maestro().presenter().mainWindow().isVisible());
    platform::LaunchArguments::replace(std::nullopt);
}

TEST_F(Routing, LoginLinksAndVerificationsAreIgnoredWhileSignedIn) {
    maestro().observeState();
    signIn();
    EXPECT_TRUE(showsEventually(ask));
    const auto loading = model().loadingState.value();
    maestro().handleLoginLink("123456");
    maestro().handleEmailVerification();
    drainMainQueue();
    EXPECT_EQ(shown(), ask);
    EXPECT_TRUE(model().loadingState.value() == loading);
}

TEST_F(Routing, NoNoticeLinkOrLateRequestShowsSignedInPagesOnceSignedOut) {
    auto notices = std::dynamic_pointer_cast<platform::sim::SimulatedUserNotifications>(platform::UserNotifications::shared());
    ASSERT_TRUE(notices);
    notices->setAuthorizationStatus(platform::NotificationAuthorizationStatus::authorized);
    maestro().observeState();
    signIn();
    EXPECT_TRUE(showsEventually(ask));
    // A recording was saved: its notice offers "Open Meetings".
    UserNotificationCenter::scheduleNotification(UNNotificationRequest::savedTranscription(std::nullopt), {});
    ASSERT_TRUE(drainMainQueue([&] { return notices->delivered().size() == 1u; }));
    const auto saved = notices->delivered().front();

    signOut();
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    EXPECT_TRUE(notices->delivered().empty()) << "the session's notices go with it";

    // The old notice answered all the same, the link it opens, and a page asked for late: the sign-in page stays.
    const std::string memoryLink = "velmora://memory";
    notices->respond("OPEN_MEMORY", saved);
    EXPECT_TRUE(drainMainQueue([] { return wasLogged("signedOutNotificationAction", "ignored notification action OPEN_MEMORY while signed out"); }));
    app::DeepLinker::shared().handle(memoryLink);
    EXPECT_TRUE(wasLogged("signedOutDeepLink", "ignored a link to a signed-in page while signed out: " + memoryLink));
    maestro().presenter().show(State::landing(HomeState::memory()));
    EXPECT_TRUE(drainMainQueue([] { return wasLogged("signedOutPage", "refused signedIn(landing(memory)) without a signed-in session"); }));
    drainMainQueue();
    EXPECT_EQ(shown(), "signedOut(nil)");

    // Signed in again, the same link opens the meetings.
    signIn();
    EXPECT_TRUE(showsEventually(ask));
    app::DeepLinker::shared().handle(memoryLink);
    EXPECT_TRUE(showsEventually("signedIn(landing(memory))"));
}

TEST_F(Routing, ARejectedLoginLinkShowsTheSignInPageWithTheExpiredLinkErrorUnlessUnauthorized) {
    maestro().observeState();
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    // No login link was asked for on this device, and the provider knows no such code.
    maestro().handleLoginLink("123456");
    EXPECT_TRUE(showsEventually("signedOut(Log in link has expired. Please try again.)"));
    EXPECT_TRUE(model().loadingState.value().is<app::MainViewModel::LoadingState::Success>());
}

class FirstInstall : public ShellFixture {
    bool firstInstallCompleted() const override { return false; }
};

// A signed-in start asks for the tutorials (which choose the landing page) as
// soon as the stored session is published: the question does not wait for the
// profile's feature access, which is asked at the same moment.
TEST_F(Routing, ASignedInStartAsksForTheTutorialsWithoutWaitingForTheFeatureAccess) {
    signIn();
    // As at a launch: the session is stored, nobody is signed in yet.
    AuthRepository::shared().authState.send(AuthState::notSignedIn());
    auto open = std::make_shared<std::atomic<bool>>(false);
    stack.backend.on("GET", "/v1/feature_access", FakeBackend::Reply::json(200, R"({"feature_access": ["threads"]})").heldBy(open));
    const auto asked = [&](const char* path) { return stack.backend.requests(path).size(); };
    const auto tutorialsBefore = asked("/v1/tutorial_step");
    maestro().start();
    EXPECT_TRUE(drainMainQueue([&] { return asked("/v1/feature_access") > 0 && asked("/v1/tutorial_step") > tutorialsBefore; }));
    EXPECT_FALSE(AuthRepository::shared().storedSessionRead.value()); // the feature access is still unanswered
    open->store(true);
    EXPECT_TRUE(showsEventually(ask));
}

TEST_F(FirstInstall, WaitsOnTheIntroductionUntilTheFlagIsStoredThenRoutes) {
    maestro().observeState();
    EXPECT_TRUE(showsEventually("firstInstall"));
    auto& settings = app::SettingsManager::shared();
    settings.sendWillChange(); // announced, not yet stored
    drainMainQueue();
    EXPECT_EQ(shown(), "firstInstall");
    settings.setFirstInstallCompleted(true);
    settings.sendWillChange();
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
}

TEST(WelcomeName, IsTheFirstWordOfTheProfileNameElseOfTheSignedInRecord) {
    struct Case {
        std::optional<std::string> recordName;
        const char* expected;
    };
    const Case cases[] = {
        {"Ada Augusta Lovelace", "Ada"},
        {"  Ada   Lovelace ", "Ada"},
        {"   ", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        UserProfile record;
        record.id = "u1";
        record.name = c.recordName;
        EXPECT_EQ(app::MainMaestro::welcomeName(AuthState::signedIn(record, std::nullopt)), c.expected);
    }
}

} // namespace
