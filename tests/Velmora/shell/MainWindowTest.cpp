#include "ShellFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/shell/LandingView.h"
#include "Velmora/shell/MainView.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "support/Gallery.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::test;
using app::MainWindow;
using Page = app::SettingsViewModel::Page;

namespace {

class Window : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        app::Activity::setAnimationsEnabled(false);
        workspace = platform::sim::SimulatedWorkspace::install();
        MainWindow::contentSize() = {};
    }
    MainWindow& window() { return maestro().presenter().mainWindow(); }
    // Shows a state through the presenter, as the application does.
    void show(const State& state) {
        maestro().presenter().show(state);
        drainMainQueue();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    // A landing page once the landing view's first page choice is over.
    void land(const State& page) {
        show(page);
        auto* landing = window().findChild<app::LandingView*>("landingView");
        ASSERT_TRUE(landing);
        ASSERT_TRUE(drainMainQueue([&] { return landing->tutorialsChecked(); }));
        show(page);
    }
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
};

TEST_F(Window, EachStateHasItsOwnStyle) {
    struct Case {
        State state;
        bool titled, clear, floating, resizable;
        QSize size;
    };
    const Case cases[] = {
        {State::firstInstall(), false, true, false, false, {1250, 760}},
        {State::signedOut(), false, true, false, false, {1250, 760}},
        {State::welcomeBeforePermission("Ada"), false, true, false, true, {1250, 760}},
        {State::permissions(), false, true, true, true, {320, 540}},
        {State::landing(HomeState::memory()), true, false, false, true, {1250, 760}},
        {State::landing(HomeState::loading()), false, true, false, true, {1250, 760}},
        {State::landing(HomeState::allSet()), false, true, false, true, {1250, 760}},
    };
    window().QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    State previous = State::notReady();
    for (const auto& c : cases) {
        SCOPED_TRACE(app::description(c.state));
        window().adapt(previous, c.state);
        previous = c.state;
        EXPECT_EQ(window().isTitled(), c.titled);
        EXPECT_EQ(window().isClearBackground(), c.clear);
        EXPECT_EQ(window().isFloating(), c.floating);
        EXPECT_EQ(window().isResizable(), c.resizable);
        EXPECT_EQ(window().size(), c.size);
    }
}

TEST_F(Window, LandingPagesKeepThePlaceAndOtherChangesCentreTheWindow) {
    show(State::signedOut());
    window().move(40, 30);
    land(State::landing(HomeState::memory()));
    const QPoint centred = window().pos();
    EXPECT_NE(centred, QPoint(40, 30));
    window().move(60, 50);
    show(State::landing(HomeState::settings(Page::privacy)));
    EXPECT_EQ(window().pos(), QPoint(60, 50));

    // The user's resizing on a landing page becomes the ideal size; on the all-set screen it does not.
    window().resize(1400, 900);
    EXPECT_EQ(MainWindow::contentSize().width.ideal, 1400);
    EXPECT_EQ(MainWindow::contentSize().height.ideal, 900);
    show(State::landing(HomeState::allSet()));
    window().resize(1300, 800);
    EXPECT_EQ(MainWindow::contentSize().width.ideal, 1400);
}

// A window on screen changes its frame in place: hiding it to do so would
// unmap and map it again on the screen and give up its keyboard focus.
TEST_F(Window, AFrameChangesWithoutHidingTheWindow) {
    struct HideCounter : QObject {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) ++hides;
            return false;
        }
    } counter;
    show(State::signedOut());
    window().installEventFilter(&counter);
    const auto frameless = [&] { return bool(window().windowHandle()->flags() & Qt::FramelessWindowHint); };
    ASSERT_TRUE(frameless());
    land(State::landing(HomeState::memory()));
    EXPECT_FALSE(frameless());
    EXPECT_TRUE(window().windowHandle()->flags() & Qt::WindowTitleHint);
    EXPECT_EQ(window().windowFlags(), window().windowHandle()->flags());
    show(State::landing(HomeState::loading()));
    EXPECT_TRUE(frameless());
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(window().isVisible());
    window().removeEventFilter(&counter);

    // A hidden window takes its flags for its next showing.
    window().hide();
    window().adapt(State::landing(HomeState::loading()), State::landing(HomeState::memory()));
    EXPECT_FALSE(window().windowFlags() & Qt::FramelessWindowHint);
    window().QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_FALSE(frameless());
}

// Tooltips of the main window's views find it as their host and show.
TEST_F(Window, ItsViewsTooltipsShow) {
    show(State::signedOut());
    auto* anchor = new QPushButton("Share", &window());
    anchor->setGeometry(40, 40, 80, 30);
    anchor->show();
    auto* tooltip = new app::TooltipModifier(*anchor, app::TooltipSide::top, Qt::black, std::nullopt, std::nullopt, 0,
                                             [] { return new QLabel("Share the meeting"); }, {}, false);
    QTest::mouseMove(anchor, QPoint(20, 10));
    ASSERT_TRUE(drainMainQueue([&] { return tooltip->panel() && tooltip->panel()->isVisible(); }));
    delete tooltip;
    delete anchor;
}

TEST_F(Window, ADragOnTheBackgroundMovesTheWindow) {
    show(State::signedOut());
    window().move(100, 100);
    const QPoint start = window().pos();
    QTest::mousePress(&window(), Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 25), window().mapToGlobal(QPointF(45, 25)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&window(), &move);
    QTest::mouseRelease(&window(), Qt::LeftButton, {}, QPoint(45, 25));
    EXPECT_EQ(window().pos(), start + QPoint(40, 20));
    // After the mouse-up a move does nothing.
    QApplication::sendEvent(&window(), &move);
    EXPECT_EQ(window().pos(), start + QPoint(40, 20));
}

TEST_F(Window, OpeningsAreRecordedExceptDuringThePermissionSteps) {
    RecordedEvents events;
    land(State::landing(HomeState::meeting("m1")));
    window().show(true, telemetry::MDValues::click_on_icon);
    show(State::landing(HomeState::memory()));
    window().show(true, telemetry::MDValues::velmora_dot);
    const auto opened = events.of(telemetry::Command::velmora_opened);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].second.count("source"), 0u);
    EXPECT_EQ(opened[1].second.at("source"), "memory_page_opened");
    EXPECT_EQ(opened[1].second.at("modality"), "velmora_dot");

    const auto before = workspace->opened().size();
    show(State::permissions());
    events.clear();
    window().show(true, telemetry::MDValues::click_on_icon);
    EXPECT_TRUE(events.of(telemetry::Command::velmora_opened).empty());
    EXPECT_GT(workspace->opened().size(), before);
    EXPECT_EQ(workspace->opened().back().url, "x-apple.systempreferences:com.apple.preference.security");
}

TEST_F(Window, DuringThePermissionStepsItSitsBesideSystemSettings) {
    auto server = platform::sim::SimulatedWindowServer::install();
    server->setScreens({{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), true}});
    show(State::permissions());
    ASSERT_TRUE(window().tracksSystemPreferences());
    workspace->launch({777, "com.apple.systempreferences", "System Settings", true, true});
    server->setWindows({{9001, 777, 0, QRectF(800, 200, 700, 600), true, "Privacy", true}});
    window().trackSystemPreferences();
    // Left of System Settings (whose left edge is taken 20 points further left), tops aligned.
    EXPECT_EQ(window().pos(), QPoint(800 - 20 - 320, 200));

    // A narrow settings window is not followed.
    window().move(5, 5);
    server->setWindows({{9001, 777, 0, QRectF(800, 200, 300, 600), true, "Privacy", true}});
    window().trackSystemPreferences();
    EXPECT_EQ(window().pos(), QPoint(5, 5));
    snapshot(window(), "main-window-permissions");
}

TEST_F(Window, WithoutSystemSettingsTheWindowPollsUntilTrackingEnds) {
    show(State::permissions());
    const QPoint place = window().pos();
    EXPECT_TRUE(window().tracksSystemPreferences());
    // No System Settings: the checks come once a second and move nothing; after 2.5 s tracking is over.
    EXPECT_TRUE(drainMainQueue([&] { return !window().tracksSystemPreferences(); }, 4s));
    EXPECT_EQ(window().pos(), place);
    // Another style ends tracking at once.
    show(State::signedOut());
    show(State::permissions());
    EXPECT_TRUE(window().tracksSystemPreferences());
    show(State::welcomeBeforePermission("Ada"));
    EXPECT_FALSE(window().tracksSystemPreferences());
}

} // namespace
