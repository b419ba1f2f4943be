#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/sim/SimulatedModalAlert.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowModel.h"
#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Notifications.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/sensors/ClipboardSensor.h"
#include "support/CaptureEnvironment.h"
#include "support/EventRecorder.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using namespace zudevoz::test;
using namespace std::chrono_literals;
using velmora::VelmoraNotifications;
using velmora::platform::sim::SimulatedModalAlert;
using velmora::platform::sim::SimulatedWindowModel;
using velmora::test::drainMainQueue;

namespace {

struct PausedNotices {
    PausedNotices() {
        token = VelmoraNotifications::observe(VelmoraNotifications::pausedUpdated, [this](const velmora::Notification&) { ++count; });
    }
    ~PausedNotices() { VelmoraNotifications::remove(token); }
    std::atomic<int> count{0};
    VelmoraNotifications::ObserverToken token;
};

struct UsageEvents {
    UsageEvents() {
        token = velmora::Telemetry::eventsPublisher().sink([this](const velmora::Telemetry::Event& e) {
            if (e.command == velmora::Telemetry::Command::resumed) ++resumed;
        });
    }
    std::atomic<int> resumed{0};
    velmora::Cancellable token;
};

// Dismisses the next alert once it is on screen, from another thread (the
// alert holds the main thread in its modal session).
std::thread dismissWhenShown() {
    return std::thread([] {
        auto alert = SimulatedModalAlert::current();
        for (int i = 0; i < 1000 && !alert->isShowing(); ++i) std::this_thread::sleep_for(10ms);
        alert->dismiss();
    });
}

class FacadeTest : public ::testing::Test {
protected:
    // The facade's own events (the window model brings extraction events too).
    std::vector<std::string> captureEvents() const {
        std::vector<std::string> out;
        for (auto& n : events.names())
            if (n.starts_with("capture-")) out.push_back(n);
        return out;
    }
    void SetUp() override { ASSERT_TRUE(velmora::platform::sim::SimulatedScenario::shared().loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "desktop.json")); }
    void TearDown() override {
        velmora::AfterFirstContent::resetForTesting();
        Zudevoz::shared().waitUntilIdle();
    }
    void settle() { Zudevoz::shared().waitUntilIdle(); }

    CaptureEnvironment env{std::nullopt, /*signedIn=*/false, /*captureFollowsSession=*/true};
    EventRecorder events;
    std::shared_ptr<SimulatedModalAlert> alert = SimulatedModalAlert::install();
};

} // namespace

TEST_F(FacadeTest, StartsWithEverySignInAndStopsAtSignOut) {
    env.signIn();
    // The first use finds a user signed in: capture has started when it returns.
    auto& z = Zudevoz::shared();
    EXPECT_EQ(events.names(), std::vector<std::string>{"capture-start"});
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "starting up"));
    settle();
    // No window model yet: no clipboard sensor.
    EXPECT_FALSE(z.clipboardSensor());

    z.windowModelInit(SimulatedWindowModel::current());
    settle();
    // Each signed-in value starts again; the clipboard sensor is replaced.
    env.signIn();
    auto first = z.clipboardSensor();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isMonitoring());
    env.signIn();
    auto second = z.clipboardSensor();
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->isMonitoring());
    EXPECT_EQ(events.named("capture-start").size(), 3u);

    env.signOut();
    EXPECT_FALSE(second->isMonitoring());
    EXPECT_EQ(events.named("capture-stop").size(), 1u);
    for (const auto& e : events.events()) {
        if (!e->name.rawValue().starts_with("capture-")) continue;
        EXPECT_EQ(rawValue(e->sensor), "ZudevozSensor");
        EXPECT_EQ(e->metadata.load().rawString({.prettyPrinted = false}), std::optional<std::string>("{}"));
    }
}

TEST_F(FacadeTest, AtLaunchCaptureWaitsForTheFirstContentAndASessionEndedMeanwhileStartsNothing) {
    auto& z = Zudevoz::shared();
    settle();
    const auto earlier = z.windowSystem();
    velmora::AfterFirstContent::close(1h);
    env.signIn();
    z.windowModelInit(SimulatedWindowModel::current());
    settle();
    drainMainQueue();
    // Neither the first scan nor the window system's first pictures before the content.
    EXPECT_TRUE(events.named("capture-start").empty());
    EXPECT_EQ(z.windowSystem(), earlier);

    velmora::AfterFirstContent::open();
    ASSERT_TRUE(drainMainQueue([&] {
        settle();
        return events.named("capture-start").size() == 1u && z.windowSystem() && z.windowSystem() != earlier;
    }));

    // A session that ends before the content is painted starts no capture afterwards.
    env.signOut();
    velmora::AfterFirstContent::close(1h);
    env.signIn();
    env.signOut();
    velmora::AfterFirstContent::open();
    settle();
    drainMainQueue();
    settle();
    EXPECT_EQ(events.named("capture-start").size(), 1u);
    EXPECT_EQ(captureEvents().back(), "capture-stop");
}

TEST_F(FacadeTest, APauseStopsCaptureUntilTheAlertIsDismissed) {
    env.signIn();
    auto& z = Zudevoz::shared();
    z.windowModelInit(SimulatedWindowModel::current());
    settle();
    env.signIn();
    PausedNotices notices;
    UsageEvents usage;
    events.clear();

    z.pause(0.3);
    EXPECT_TRUE(z.paused());
    EXPECT_TRUE(z.resumePending());
    EXPECT_FALSE(z.clipboardSensor()->isMonitoring());
    EXPECT_EQ(notices.count, 1);
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "paused until 0.3"));
    EXPECT_EQ(captureEvents(), std::vector<std::string>{"capture-stop"});

    auto dismisser = dismissWhenShown();
    ASSERT_TRUE(drainMainQueue([&] { return !z.paused(); }, 10s));
    dismisser.join();
    ASSERT_EQ(alert->shown().size(), 1u);
    EXPECT_EQ(alert->shown()[0], (velmora::platform::AlertRequest{"Velmora is about to resume!",
                                                                   "To pause Velmora again, click the Velmora icon in the system tray", 3}));
    settle();
    EXPECT_TRUE(z.clipboardSensor()->isMonitoring());
    EXPECT_EQ(captureEvents(), (std::vector<std::string>{"capture-stop", "capture-resume"}));
    EXPECT_EQ(notices.count, 2);
    EXPECT_EQ(usage.resumed, 1);
    EXPECT_FALSE(z.resumePending());
}

TEST_F(FacadeTest, OnlyTheLatestPauseEndsWithAnAlert) {
    env.signIn();
    auto& z = Zudevoz::shared();
    z.pause(900);
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "paused until 900.0"));
    z.pause(0.2);
    const auto latest = std::chrono::steady_clock::now();
    z.pause(0.6);
    EXPECT_EQ(events.named("capture-stop").size(), 3u);
    // Every alert is dismissed, so a stray one shows up in the count instead
    // of holding the main thread in its modal session.
    std::atomic<bool> done = false;
    std::thread dismisser([&] {
        auto modal = SimulatedModalAlert::current();
        while (!done) {
            if (modal->isShowing()) modal->dismiss();
            std::this_thread::sleep_for(5ms);
        }
    });
    const bool resumed = drainMainQueue([&] { return !z.paused(); }, 30s);
    const auto elapsed = std::chrono::steady_clock::now() - latest;
    // The earlier timers, had they fired, would have come in the meantime.
    drainMainQueue([] { return false; }, 300ms);
    done = true;
    dismisser.join();
    ASSERT_TRUE(resumed);
    EXPECT_GE(elapsed, 600ms);
    EXPECT_EQ(alert->shown().size(), 1u);
}

TEST_F(FacadeTest, SigningOutWhilePausedClearsThePause) {
    env.signIn();
    auto& z = Zudevoz::shared();
    z.pause(0.3);
    PausedNotices notices;
    env.signOut();
    EXPECT_FALSE(z.paused());
    EXPECT_FALSE(z.resumePending());
    EXPECT_EQ(notices.count, 1);
    // The old timer never shows its alert, and the next user starts capturing.
    drainMainQueue([] { return false; }, 600ms);
    EXPECT_TRUE(alert->shown().empty());
    env.signIn();
    EXPECT_FALSE(z.paused());
    EXPECT_EQ(events.named("capture-start").size(), 2u);
}

TEST_F(FacadeTest, ResumeAfterStopRestartsTheClipboardEvenWhenNotPaused) {
    env.signIn();
    auto& z = Zudevoz::shared();
    z.windowModelInit(SimulatedWindowModel::current());
    settle();
    env.signIn();
    UsageEvents usage;
    z.stop();
    EXPECT_FALSE(z.clipboardSensor()->isMonitoring());
    EXPECT_FALSE(z.paused());
    z.resume();
    settle();
    EXPECT_TRUE(z.clipboardSensor()->isMonitoring());
    EXPECT_EQ(events.named("capture-resume").size(), 1u);
    EXPECT_EQ(usage.resumed, 1);
}
