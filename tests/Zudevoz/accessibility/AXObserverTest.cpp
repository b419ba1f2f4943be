#include <gtest/gtest.h>

#include <QRegularExpression>
#include <future>
#include <thread>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Zudevoz/accessibility/AXObserver.h"
#include "support/MainQueue.h"
#include "Platform/Bundle.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "support/RecentLog.h"
#include <QJsonDocument>

using namespace zudevoz;
using namespace velmora::platform::sim;
using namespace std::chrono_literals;

namespace {

constexpr std::int32_t mailPid = 4101;
const std::string mail = "com.apple.mail";

class AXObserverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "desktop.json")); }
    void TearDown() override;

    // Subscriptions are made off the main thread while the main queue runs here.
    template <class F> auto offMain(F f) {
        auto result = std::async(std::launch::async, std::move(f));
        EXPECT_TRUE(velmora::test::drainMainQueue([&] { return result.wait_for(0s) == std::future_status::ready; }, 60s));
        return result.get();
    }
    std::optional<std::string> subscribe(const std::string& bundle, std::vector<std::string> notifications,
                                         std::optional<AXElement> element = std::nullopt, AXCallback callback = {}) {
        auto id = offMain([&] { return AXObserver::subscribe(bundle, notifications, element, false, callback); });
        if (id) live.emplace_back(bundle, *id);
        return id;
    }
    bool unsubscribe(const std::string& bundle, const std::string& id) {
        std::erase(live, std::pair(bundle, id));
        return offMain([&] { return AXObserver::unsubscribe(bundle, id); });
    }
    bool apply(const char* event) { return bool(scenario.apply(QJsonDocument::fromJson(event).object())); }
    AXElement ref(const std::string& name) { return AXElement(*scenario.element(name)); }

    std::shared_ptr<SimulatedAccessibility> ax = SimulatedAccessibility::install();
    std::shared_ptr<SimulatedWorkspace> workspace = SimulatedWorkspace::install();
    std::shared_ptr<SimulatedWindowServer> windows = SimulatedWindowServer::install();
    SimulatedScenario& scenario = SimulatedScenario::shared();
    std::vector<std::pair<std::string, std::string>> live;
};

void AXObserverTest::TearDown() {
    ax->setHanging(mailPid, false);
    // Whatever a test left subscribed goes, so no observer outlives the desktop.
    for (const auto& [bundle, id] : live) offMain([&] { return AXObserver::unsubscribe(bundle, id); });
    SimulatedDesktop::shared().reset();
}

} // namespace

TEST_F(AXObserverTest, SubscriptionsShareObserversAndCountRegistrations) {
    const auto window = ref("mail.window");
    const auto first = subscribe(mail, {"AXFocusedWindowChanged"}, window);
    const auto second = subscribe(mail, {"AXFocusedWindowChanged", "AXTitleChanged"}, window);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(ax->registrationCount(window.platformElement(), "AXFocusedWindowChanged"), 1);
    auto appObserver = AXObserver::applicationObserver(mail);
    ASSERT_EQ(appObserver->elementObservers().size(), 1u);
    EXPECT_EQ(appObserver->elementObservers()[0]->notificationCounts(),
              (std::map<std::string, int>{{"AXFocusedWindowChanged", 2}, {"AXTitleChanged", 1}}));

    // Another element of the same application: its own element observer and wrapper observer.
    const auto list = subscribe(mail, {"AXSelectedRowsChanged"}, ref("mail.messages"));
    ASSERT_TRUE(list);
    EXPECT_EQ(appObserver->elementObservers().size(), 2u);
    EXPECT_EQ(ax->liveObservers(mailPid), 2);

    EXPECT_TRUE(unsubscribe(mail, *first));
    EXPECT_EQ(ax->registrationCount(window.platformElement(), "AXFocusedWindowChanged"), 1);
    EXPECT_TRUE(unsubscribe(mail, *second));
    EXPECT_EQ(ax->registrationCount(window.platformElement(), "AXFocusedWindowChanged"), 0);
    EXPECT_EQ(ax->registrationCount(window.platformElement(), "AXTitleChanged"), 0);
    EXPECT_FALSE(unsubscribe(mail, *second));

    EXPECT_TRUE(unsubscribe(mail, *list));
    EXPECT_FALSE(AXObserver::applicationObserver(mail));
    EXPECT_EQ(ax->liveObservers(mailPid), 0);
    ASSERT_TRUE(subscribe(mail, {"AXTitleChanged"}));
    EXPECT_NE(AXObserver::applicationObserver(mail), appObserver);
}

TEST_F(AXObserverTest, DeliversOnTheMainThreadOnlyWhileTheApplicationIsActive) {
    std::vector<std::string> received;
    std::vector<bool> onMain;
    ASSERT_TRUE(subscribe(mail, {"AXSelectedRowsChanged", "AXApplicationActivated", "AXApplicationDeactivated"}, std::nullopt,
                          [&](AXNotificationObserver&, const AXElement& sender, const std::string& n) {
                              received.push_back(n + "@" + sender.roleString().value_or("?"));
                              onMain.push_back(velmora::DispatchQueue::isMainThread());
                          }));
    ASSERT_TRUE(apply(R"({"event": "select", "ref": "mail.row.2"})"));
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return !received.empty(); }, 10s));
    EXPECT_EQ(received, std::vector<std::string>{"AXSelectedRowsChanged@AXTable"});

    ASSERT_TRUE(apply(R"({"event": "activate", "bundleIdentifier": "com.apple.Safari"})"));
    ASSERT_TRUE(apply(R"({"event": "select", "ref": "mail.row.3"})"));
    ASSERT_TRUE(apply(R"({"event": "activate", "bundleIdentifier": "com.apple.mail"})"));
    ASSERT_TRUE(apply(R"({"event": "select", "ref": "mail.row.1"})"));
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return received.size() >= 3; }, 10s));
    velmora::test::drainMainQueue({}, 1s);
    EXPECT_EQ(received, (std::vector<std::string>{"AXSelectedRowsChanged@AXTable", "AXApplicationActivated@AXApplication",
                                                  "AXSelectedRowsChanged@AXTable"}));
    EXPECT_EQ(onMain, std::vector<bool>(3, true));
}

TEST_F(AXObserverTest, RegistrationIsRetriedOnlyWhenItCannotComplete) {
    const auto window = ref("mail.window");
    ax->scriptAddNotificationErrors(mailPid, "AXTitleChanged", {AXError::cannotComplete, AXError::cannotComplete});
    EXPECT_TRUE(subscribe(mail, {"AXTitleChanged"}, window));
    EXPECT_EQ(ax->addNotificationAttempts(mailPid, "AXTitleChanged"), 3);
    EXPECT_TRUE(velmora::test::loggedContaining("failAttachElementNotificationRetry|com.apple.mail|AXTitleChanged|"));

    // Any other error gives up at once and undoes what the subscription registered.
    ax->scriptAddNotificationErrors(mailPid, "AXMoved", {AXError::notificationUnsupported});
    EXPECT_FALSE(subscribe(mail, {"AXResized", "AXMoved"}, window));
    EXPECT_EQ(ax->addNotificationAttempts(mailPid, "AXMoved"), 1);
    EXPECT_EQ(ax->registrationCount(window.platformElement(), "AXResized"), 0);
    EXPECT_FALSE(AXObserver::applicationObserver(mail)->elementObservers()[0]->notificationCounts().contains("AXResized"));

    // Three times "cannot complete": three attempts, then the subscription fails.
    ax->scriptAddNotificationErrors(mailPid, "AXMoved", std::vector<AXError>(3, AXError::cannotComplete));
    EXPECT_FALSE(subscribe(mail, {"AXMoved"}, window));
    EXPECT_EQ(ax->addNotificationAttempts(mailPid, "AXMoved"), 4);
}

TEST_F(AXObserverTest, FailuresEndInNoneWithTheirDebugLines) {
    EXPECT_FALSE(subscribe("org.not.running", {"AXTitleChanged"}));
    EXPECT_TRUE(velmora::test::loggedContaining("failSubscribeDetermineElementToSubscribeTo|org.not.running|1|"));
    EXPECT_TRUE(velmora::test::loggedContaining("axObserverSubscribe|org.not.running|1|none|"));

    EXPECT_FALSE(offMain([] { return AXObserver::unsubscribe("org.not.running", "abc"); }));
    EXPECT_TRUE(velmora::test::loggedContaining("failUnsubscribeNoAppObserverFound|org.not.running|abc|"));
    EXPECT_TRUE(velmora::test::loggedContaining("axObserverUnsubscribe|org.not.running|abc|false|"));

    // An element that never becomes valid: three tries a second apart.
    const auto gone = ref("mail.row.3");
    ax->removeElement(gone.platformElement());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(subscribe(mail, {"AXTitleChanged"}, gone));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(velmora::test::loggedContaining("failSubscribeWaitForElementValid|com.apple.mail|1|"));

    const QRegularExpression label("^" + QRegularExpression::escape(QString::fromStdString(velmora::platform::Bundle::identifier())) +
                                   "(Sub|Unsub)ThrowawayQ_[0-9A-Za-z]+\\)$");
    EXPECT_TRUE(label.match(QString::fromStdString(AXObserver::throwawayLabel(true))).hasMatch());
    EXPECT_TRUE(label.match(QString::fromStdString(AXObserver::throwawayLabel(false))).hasMatch());
}

TEST_F(AXObserverTest, ALateSubscriptionIsRemovedOnceItCompletes) {
    ax->setHanging(mailPid, true, SimulatedAccessibility::Calls::registrations);
    EXPECT_FALSE(subscribe(mail, {"AXSelectedRowsChanged"}));
    EXPECT_TRUE(velmora::test::loggedContaining("subscribeTimedOutThrowaway|com.apple.mail|1|"));

    ax->setHanging(mailPid, false);
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return velmora::test::loggedContaining("failSubscribeTooSlow|com.apple.mail|1|"); }, 20s));
    ASSERT_TRUE(velmora::test::drainMainQueue(
        [&] { return ax->liveObservers(mailPid) == 0 && !AXObserver::applicationObserver(mail); }, 20s));
    EXPECT_EQ(ax->registrationCount(mailPid), 0);
}

TEST_F(AXObserverTest, UnsubscribingFromAClosedWindowForgetsItsCounts) {
    const auto window = ref("mail.window");
    const auto id = subscribe(mail, {"AXTitleChanged"}, window);
    ASSERT_TRUE(id);
    // A removal asked of the application would fail and be logged.
    ax->scriptRemoveNotificationErrors(mailPid, "AXTitleChanged", {AXError::failure});
    ASSERT_TRUE(apply(R"({"event": "closeWindow", "number": 3101})"));
    EXPECT_TRUE(unsubscribe(mail, *id));
    EXPECT_FALSE(velmora::test::loggedContaining("failRemoveElementNotification|"));
    EXPECT_FALSE(AXObserver::applicationObserver(mail));
}

TEST_F(AXObserverTest, SubscribersRacingOnOneElementBothGetTheirSubscription) {
    const auto window = ref("mail.window");
    // Slow registrations widen the window in which both see the notification unregistered.
    ax->setLatency(mailPid, 20ms);
    // The element observer exists before the race, as with a detector and a sensor on one window.
    const auto first = subscribe(mail, {"AXTitleChanged"}, window);
    ASSERT_TRUE(first);
    auto race = [&] { return AXObserver::subscribe(mail, {"AXFocusedWindowChanged"}, window, false, {}); };
    auto a = std::async(std::launch::async, race);
    auto b = std::async(std::launch::async, race);
    ASSERT_TRUE(velmora::test::drainMainQueue([&] {
        return a.wait_for(0s) == std::future_status::ready && b.wait_for(0s) == std::future_status::ready;
    }, 60s));
    const auto idA = a.get();
    const auto idB = b.get();
    if (idA) live.emplace_back(mail, *idA);
    if (idB) live.emplace_back(mail, *idB);
    ax->setLatency(mailPid, 0us);
    EXPECT_TRUE(idA && idB);
    EXPECT_EQ(ax->registrationCount(window.platformElement(), "AXFocusedWindowChanged"), 1);
    EXPECT_FALSE(velmora::test::loggedContaining("failAttachElementNotification|"));
}
