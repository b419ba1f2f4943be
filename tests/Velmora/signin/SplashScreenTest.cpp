// The splash and onboarding pages: timed steps, the zoom into sign-in, the
// loading picture while a request runs, page buttons, and the loading bars.
#include "SigninTestSupport.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <chrono>

#include "Platform/sim/SimulatedClock.h"

#include "Velmora/app/SettingsManager.h"
#include "Velmora/signin/LoginHandler.h"
#include "Velmora/signin/SplashScreen.h"
#include "Velmora/ui/controls/VmPillButton.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;

namespace {

using Page = SplashScreenPage;

// The scaled delays: a page step is 3 s, a swap 0.6 s.
constexpr double kScale = 0.1;
constexpr double kPageStep = 3.0 * kScale;
constexpr double kSwap = 0.6 * kScale;

class SplashScreenTest : public SigninViewTest {
protected:
    std::unique_ptr<SplashScreen> splash;

    // The pages' steps run on the platform clock, which only the test moves on.
    std::shared_ptr<platform::sim::SimulatedClock> clock = platform::sim::SimulatedClock::current();

    void SetUp() override {
        SigninViewTest::SetUp();
        app::signin::setTimeScaleForTesting(kScale);
        clock->freeze();
    }
    void TearDown() override {
        splash.reset();
        clock->resume();
        SigninViewTest::TearDown();
    }
    // Moves the clock on by `seconds` in small steps, serving the main queue after each.
    void wait(double seconds) {
        for (double left = seconds; left > 1e-9; left -= kTick) {
            clock->advance(std::min(kTick, left));
            drainMainQueue();
        }
    }
    static constexpr double kTick = 0.01;
    void open(Page page, std::function<void()> action = {}, FlowState state = signinState(AuthStep::common)) {
        splash = std::make_unique<SplashScreen>(SplashScreen::viewModelIn(state), page, std::nullopt, std::move(action));
        splash->resize(SplashScreen::idealWidth, SplashScreen::idealHeight);
        ASSERT_TRUE(showAndWait(*splash));
        drainMainQueue();
    }
    // Moves the clock on a tick at a time until `done`: no page is passed
    // unseen however busy the machine. The real-time deadline leaves the
    // pages' animations, which run on Qt's time, room to end.
    bool eventually(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            wait(kTick);
        }
        return true;
    }
    bool reaches(const Page& page) { return eventually([&] { return splash->screen() == page; }); }
    // Title and button fully shown.
    bool revealed() const { return !splash->infoIsHidden() && splash->infoOpacity() == 1.0 && splash->contentOpacity() == 1.0; }
};

} // namespace

TEST_F(SplashScreenTest, PagesCompareByCaseAndWelcomeName) {
    EXPECT_TRUE(Page::welcome("Ada") == Page::welcome("Ada"));
    EXPECT_FALSE(Page::welcome("Ada") == Page::welcome("Bob"));
    EXPECT_TRUE(Page::allSet() == Page::allSet());
    EXPECT_FALSE(Page::loading() == Page::loginView());
    EXPECT_EQ(Page::welcome("Ada").description(), "welcome(Ada)");
    EXPECT_EQ(Page::letGetStarted().description(), "letGetStarted");
    EXPECT_EQ(Page::welcome("").title(), "Welcome ");
    EXPECT_EQ(Page::letGetStarted().title(), "Let’s get you started");
    EXPECT_EQ(Page::allSet().title(), "All Set!");
}

TEST_F(SplashScreenTest, AStartOnTheSignInPageShowsTheFlowAtFullSizeAtOnce) {
    open(Page::loginView());
    ASSERT_NE(splash->loginHandler(), nullptr);
    EXPECT_TRUE(splash->loginHandler()->isVisible());
    EXPECT_EQ(splash->loginScaleEffect(), 1.0);
    EXPECT_TRUE(splash->endLoginAnimation());
    EXPECT_EQ(splash->loginHandler()->size(), QSize(SplashScreen::idealWidth - 16, SplashScreen::idealHeight - 16));
    EXPECT_NE(dynamic_cast<Login*>(splash->loginHandler()->screen()), nullptr);
    snapshot(*splash, "splash-screen-login-view");
}

TEST_F(SplashScreenTest, FirstInstallGreetsThenMarksTheInstallAndZoomsIntoSignIn) {
    auto& settings = SettingsManager::shared();
    settings.setFirstInstallCompleted(false);
    std::vector<bool> notices; // the stored value at each change notice
    Cancellable watch = settings.objectWillChange.sink([&](const auto&) { notices.push_back(settings.firstInstallCompleted()); });

    open(Page::weBringTheMagic());
    EXPECT_EQ(splash->titleLabel()->text(), "We bring you the magic");
    EXPECT_EQ(splash->titleLabel()->font().pixelSize(), 64);
    EXPECT_FALSE(splash->button()->isVisible());
    ASSERT_TRUE(eventually([&] { return revealed(); }));
    snapshot(*splash, "splash-screen-we-bring-the-magic");

    ASSERT_TRUE(reaches(Page::rightWhenYouNeedIt()));
    EXPECT_EQ(splash->titleLabel()->text(), "Right when you need it");
    EXPECT_FALSE(settings.firstInstallCompleted());
    ASSERT_TRUE(reaches(Page::loginView()));
    EXPECT_TRUE(settings.firstInstallCompleted());
    ASSERT_GE(notices.size(), 2u);
    EXPECT_FALSE(notices.front()); // sent before the value changed
    EXPECT_TRUE(notices.back());   // and after
    // The flow grows from a dot and loses its circular clip shortly after.
    ASSERT_NE(splash->loginHandler(), nullptr);
    EXPECT_FALSE(splash->endLoginAnimation());
    EXPECT_FALSE(splash->loginHandler()->isVisible());
    ASSERT_TRUE(eventually([&] { return splash->endLoginAnimation(); }));
    EXPECT_TRUE(splash->loginHandler()->isVisible());
    EXPECT_EQ(splash->loginScaleEffect(), 1.0);
}

TEST_F(SplashScreenTest, WelcomeLeadsToGetStartedWhoseButtonCallsTheAction) {
    int actions = 0;
    open(Page::welcome("Ada"), [&] { ++actions; });
    EXPECT_EQ(splash->titleLabel()->text(), "Welcome Ada");
    ASSERT_TRUE(eventually([&] { return revealed(); }));
    EXPECT_FALSE(splash->button()->isVisible());
    ASSERT_TRUE(reaches(Page::letGetStarted()));
    ASSERT_TRUE(eventually([&] { return revealed(); }));
    EXPECT_EQ(splash->titleLabel()->text(), "Let’s get you started");
    ASSERT_TRUE(splash->button()->isVisible());
    EXPECT_EQ(splash->button()->labelView()->text(), "Get started with Permissions");
    EXPECT_EQ(splash->button()->size(), QSize(230, 36));
    snapshot(*splash, "splash-screen-lets-get-started");
    click(*splash, "pageButton");
    EXPECT_EQ(actions, 1);
    wait(kPageStep * 2); // the page waits for its button
    EXPECT_TRUE(splash->screen() == Page::letGetStarted());

    // Without an action the buttons do nothing.
    open(Page::allSet());
    EXPECT_FALSE(splash->infoIsHidden()); // "All Set!" is never hidden at the start
    ASSERT_TRUE(eventually([&] { return revealed(); }));
    EXPECT_EQ(splash->button()->labelView()->text(), "Start using Velmora");
    click(*splash, "pageButton");
    EXPECT_TRUE(splash->screen() == Page::allSet());
    snapshot(*splash, "splash-screen-all-set");
}

TEST_F(SplashScreenTest, ALoadingSignInShowsTheLoadingPictureAndReturnsAfterwards) {
    open(Page::loginView());
    auto model = splash->viewModel();
    model->loadingState.send(AuthLoading::loading());
    ASSERT_TRUE(reaches(Page::loading()));
    EXPECT_TRUE(splash->oldScreen() == Page::loginView());
    EXPECT_EQ(splash->loginHandler(), nullptr);
    EXPECT_TRUE(splash->loadingBars()->isVisible());
    EXPECT_FALSE(splash->titleLabel()->isVisible());
    drainMainQueue();
    snapshot(*splash, "splash-screen-loading");

    model->loadingState.send(AuthLoading::error());
    wait(kPageStep / 2);
    EXPECT_TRUE(splash->screen() == Page::loading());
    // Loading again before the return is due: the return is called off.
    model->loadingState.send(AuthLoading::loading());
    wait(kPageStep * 1.5);
    EXPECT_TRUE(splash->screen() == Page::loading());

    model->loadingState.send(AuthLoading::success());
    ASSERT_TRUE(reaches(Page::loginView()));
    ASSERT_NE(splash->loginHandler(), nullptr);
    EXPECT_TRUE(splash->endLoginAnimation()); // back at once, without the zoom
    EXPECT_TRUE(splash->loginHandler()->isVisible());
}

TEST_F(SplashScreenTest, AfterLoadingOnlyAWelcomeOfTheSignedInNameOrAnotherPageIsReopened) {
    struct Case {
        Page start;
        const char* firstName;
        bool returns;
    };
    const std::vector<Case> cases = {
        {Page::welcome("Ada"), "Ada", true},
        {Page::welcome("Ada"), "Bob", false},
        {Page::allSet(), "", false},
        {Page::letGetStarted(), "", true},
    };
    for (const auto& c : cases) {
        open(c.start);
        splash->viewModel()->firstName.send(c.firstName);
        splash->viewModel()->loadingState.send(AuthLoading::loading());
        ASSERT_TRUE(reaches(Page::loading())) << c.start.description();
        splash->viewModel()->loadingState.send(AuthLoading::success());
        if (c.returns) {
            EXPECT_TRUE(reaches(c.start)) << c.start.description();
        } else {
            wait(kPageStep * 2);
            EXPECT_TRUE(splash->screen() == Page::loading()) << c.start.description();
        }
    }
}

TEST_F(SplashScreenTest, PendingStepsDieWithTheView) {
    auto& settings = SettingsManager::shared();
    settings.setFirstInstallCompleted(false);
    open(Page::rightWhenYouNeedIt());
    splash.reset();
    wait(kPageStep * 2);
    EXPECT_FALSE(settings.firstInstallCompleted());
}

TEST_F(SplashScreenTest, LoadingBarsPopUpOneAfterAnother) {
    app::signin::setTimeScaleForTesting(1.0); // a step every 0.2 s, settling after 0.15 s
    LoadingSplashScreenV2 bars;
    EXPECT_EQ(bars.width(), 32);
    ASSERT_TRUE(showAndWait(bars));
    drainMainQueue();
    EXPECT_EQ(bars.currentIndex(), 0);
    EXPECT_DOUBLE_EQ(bars.dotScales()[0], LoadingSplashScreenV2::dotScaleMax); // springs jump in tests
    std::vector<int> order{bars.currentIndex()};
    drainMainQueue([&] {
        if (bars.currentIndex() != order.back()) order.push_back(bars.currentIndex());
        return order.size() >= 6;
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    // Each bar settled back before the next went up.
    EXPECT_DOUBLE_EQ(bars.dotScales()[0], LoadingSplashScreenV2::dotScaleMin);
    EXPECT_DOUBLE_EQ(bars.dotScales()[3], LoadingSplashScreenV2::dotScaleMin);
    bars.hide();
    const int stoppedAt = bars.currentIndex();
    wait(0.6);
    EXPECT_EQ(bars.currentIndex(), stoppedAt); // off screen the cycle stops
}
