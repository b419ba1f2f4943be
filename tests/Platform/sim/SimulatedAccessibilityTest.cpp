#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <future>
#include <thread>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "support/MainQueue.h"

using namespace velmora::platform;
using velmora::platform::sim::SimulatedAccessibility;
using namespace std::chrono_literals;

namespace {

struct Tree {
    std::shared_ptr<SimulatedAccessibility> ax = SimulatedAccessibility::install();
    AccessibilityElement app, window, field;
    Tree() {
        app = ax->addApplication(77);
        window = ax->addElement(app, {{"AXRole", "AXWindow"}, {"AXTitle", "Notes"}, {"AXFrame", AXRect{10, 20, 300, 200}}});
        field = ax->addElement(window, {{"AXRole", "AXTextArea"}, {"AXValue", "first line\nsecond"},
                                        {"AXSelectedTextRange", AXRange{14, 0}}});
    }
    ~Tree() { velmora::platform::sim::SimulatedDesktop::shared().reset(); }
};

} // namespace

TEST(SimulatedAccessibility, ReadsTypedAttributesAndReportsGoneElements) {
    Tree t;
    EXPECT_EQ(Accessibility::shared().get(), t.ax.get());
    EXPECT_EQ(*t.ax->attribute(t.window, "AXTitle"), AXValue("Notes"));
    EXPECT_EQ(t.ax->attribute(t.window, "AXDocument").error(), AXError::attributeUnsupported);
    auto children = t.ax->attribute(t.window, "AXChildren");
    ASSERT_TRUE(children && children->is<AXArray>());
    EXPECT_EQ(*children->get<AXArray>(), AXArray{t.field});
    EXPECT_EQ(*t.ax->attribute(t.field, "AXParent"), AXValue(t.window));
    EXPECT_EQ(*t.ax->processIdentifier(t.field), 77);

    t.ax->removeElement(t.window);
    EXPECT_EQ(t.ax->attribute(t.field, "AXRole").error(), AXError::invalidUIElement);
    EXPECT_FALSE(t.ax->attribute(t.app, "AXChildren").has_value());
    // A gone element still compares equal to its other references.
    EXPECT_EQ(t.field, AccessibilityElement(77, t.field.node()));
}

TEST(SimulatedAccessibility, TextRangesAndMarkersOverTheValue) {
    Tree t;
    EXPECT_EQ(*t.ax->parameterizedAttribute(t.field, "AXStringForRange", AXRange{11, 6}), AXValue("second"));
    EXPECT_EQ(t.ax->parameterizedAttribute(t.field, "AXStringForRange", AXRange{-1, 3}).error(), AXError::illegalArgument);
    EXPECT_EQ(t.ax->parameterizedAttribute(t.field, "AXStringForTextMarkerRange", AXTextMarkerRange{}).error(),
              AXError::parameterizedAttributeUnsupported);

    t.ax->setTextMarkers(t.field, true);
    auto selection = t.ax->attribute(t.field, "AXSelectedTextMarkerRange");
    ASSERT_TRUE(selection && selection->is<AXTextMarkerRange>());
    const auto end = selection->get<AXTextMarkerRange>()->end;
    auto lineStart = t.ax->parameterizedAttribute(t.field, "AXPreviousLineStartTextMarkerForTextMarker", end);
    ASSERT_TRUE(lineStart);
    EXPECT_EQ(*t.ax->parameterizedAttribute(t.field, "AXStringForTextMarkerRange",
                                            AXTextMarkerRange{*lineStart->get<AXTextMarker>(), end}),
              AXValue("sec"));
    EXPECT_EQ(t.ax->parameterizedAttribute(t.field, "AXPreviousTextMarkerForTextMarker", AXTextMarker{t.field.node(), 0}).error(),
              AXError::noValue);
}

TEST(SimulatedAccessibility, NotificationsReachTheCreatingThreadForRegisteredAncestors) {
    Tree t;
    std::vector<std::pair<AccessibilityElement, std::string>> received;
    std::thread::id deliveredOn;
    auto observer = t.ax->createObserver(77, [&](AccessibilityObserver&, const AccessibilityElement& e, const std::string& n) {
        received.emplace_back(e, n);
        deliveredOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(observer);
    EXPECT_EQ((*observer)->addNotification(t.app, "AXFocusedUIElementChanged"), AXError::success);
    EXPECT_EQ((*observer)->addNotification(t.app, "AXFocusedUIElementChanged"), AXError::notificationAlreadyRegistered);
    EXPECT_EQ(t.ax->registrationCount(t.app, "AXFocusedUIElementChanged"), 1);

    // Posted from another thread, delivered on this one once its events run.
    std::thread([&] {
        t.ax->post(t.field, "AXFocusedUIElementChanged");
        t.ax->post(t.field, "AXTitleChanged");
    }).join();
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return !received.empty(); }, 5s));
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, t.field);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    // Posts pending when the observer goes are dropped with it.
    t.ax->post(t.field, "AXFocusedUIElementChanged");
    observer->reset();
    velmora::test::drainMainQueue({}, 1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(t.ax->registrationCount(77), 0);
}

TEST(SimulatedAccessibility, ScriptedErrorsAreSpentOneAttemptEach) {
    Tree t;
    auto observer = *t.ax->createObserver(77, {});
    t.ax->scriptAddNotificationErrors(77, "AXTitleChanged", {AXError::cannotComplete, AXError::failure});
    EXPECT_EQ(observer->addNotification(t.window, "AXTitleChanged"), AXError::cannotComplete);
    EXPECT_EQ(observer->addNotification(t.window, "AXTitleChanged"), AXError::failure);
    EXPECT_EQ(observer->addNotification(t.window, "AXTitleChanged"), AXError::success);
    EXPECT_EQ(t.ax->addNotificationAttempts(77, "AXTitleChanged"), 3);

    t.ax->setObserverCreationError(77, AXError::cannotComplete);
    EXPECT_EQ(t.ax->createObserver(77, {}).error(), AXError::cannotComplete);
    EXPECT_EQ(t.ax->createObserver(999, {}).error(), AXError::illegalArgument);
}

TEST(SimulatedAccessibility, HangingApplicationHoldsCallsUntilReleased) {
    Tree t;
    t.ax->setHanging(77, true);
    auto read = std::async(std::launch::async, [&] { return t.ax->attribute(t.window, "AXTitle"); });
    EXPECT_EQ(read.wait_for(200ms), std::future_status::timeout);
    t.ax->setHanging(77, false);
    ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(*read.get(), AXValue("Notes"));

    // A reset of the desktop releases a hang too.
    t.ax->setHanging(77, true);
    auto second = std::async(std::launch::async, [&] { return t.ax->attribute(t.window, "AXTitle"); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    velmora::platform::sim::SimulatedDesktop::shared().reset();
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(second.get().has_value());
}
