// The accessibility subscriptions of an application controller and what their
// notifications do. Callbacks arrive on the main thread, only filter, and hand
// the work to the controller's queues.

#include "Velmora/dot/DotSettings.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/VEApplication.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/accessibility/AXObserver.h"

namespace velmora::app {

namespace {

using zudevoz::AXElement;
using zudevoz::AXObserver;
using Kind = InvokedCardWidget::Kind;

constexpr double mainWindowSwitchDebounceSeconds = 0.1;

const std::vector<std::string> mainWindowSwitchNotifications = {
    "AXWindowCreated", "AXMainWindowChanged", "AXFocusedWindowChanged", "AXApplicationHidden", "AXApplicationShown",
    "AXWindowMiniaturized"};
const std::vector<std::string> windowMoveNotifications = {"AXWindowMoved", "AXWindowResized"};
const std::vector<std::string> textSelectionNotifications = {"AXSelectedTextChanged", "AXFocusedUIElementChanged"};
const std::vector<std::string> zidozerivNotifications = {"AXSelectedTextChanged", "AXValueChanged", "AXFocusedUIElementChanged",
                                                         "AXMainWindowChanged", "AXFocusedWindowChanged"};

std::string numberList(const std::vector<std::shared_ptr<VEWindow>>& windows) {
    std::string out = "[";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(windows[i]->windowId);
    }
    return out + "]";
}

} // namespace

void VEApplication::startMonitoring() {
    std::weak_ptr<VEApplication> weak = weak_from_this();
    subscribeQ_->asyncBarrier([weak] {
        if (auto self = weak.lock()) self->monitor();
    });
}

void VEApplication::monitor() {
    if (!axUIApplication.roleString()) {
        Log::error("failMonitorInvalidApplication", [&] { return "failed to monitor " + bundleIdentifier + " because it's invalid"; });
        return;
    }
    monitorMainWindowSwitch();
    monitorWindowMove();
    attachTextSelectionObserver();
    attachZidozerivObserver();
}

void VEApplication::monitorMainWindowSwitch() {
    std::weak_ptr<VEApplication> weak = weak_from_this();
    auto id = AXObserver::subscribe(bundleIdentifier, mainWindowSwitchNotifications, axUIApplication, false,
                                    [weak](auto&, const AXElement&, const std::string&) {
                                        if (auto self = weak.lock()) self->mainWindowSwitched();
                                    });
    if (id) {
        subscriptions_->mainWindowSwitch = id;
        return;
    }
    const std::string key = "failSubscribeWindowSwitchForApp:" + bundleIdentifier;
    Log::error(key, [&] { return "failed to monitor window main switch events for application " + bundleIdentifier; });
}

void VEApplication::monitorWindowMove() {
    std::weak_ptr<VEApplication> weak = weak_from_this();
    auto id = AXObserver::subscribe(bundleIdentifier, windowMoveNotifications, axUIApplication, false,
                                    [weak](auto&, const AXElement& element, const std::string&) {
                                        if (auto self = weak.lock()) self->windowMovedOrResized(element);
                                    });
    if (id) {
        subscriptions_->windowMove = id;
        return;
    }
    const std::string key = "failSubscribeWindowMoveForApp|" + bundleIdentifier;
    Log::error(key, [&] { return "failed to subscribe to window move for " + bundleIdentifier; });
}

void VEApplication::attachTextSelectionObserver() {
    if (!dotSettings::highlighterEnabled()) return;
    std::weak_ptr<VEApplication> weak = weak_from_this();
    auto id = AXObserver::subscribe(bundleIdentifier, textSelectionNotifications, std::nullopt, false,
                                    [weak](auto&, const AXElement& element, const std::string& notification) {
                                        auto self = weak.lock();
                                        if (!self || !dotSettings::highlighterEnabled()) return;
                                        self->highlighterQ_->asyncBarrier([weak, element, notification] {
                                            if (auto self = weak.lock()) self->textSelectionChanged(element, notification);
                                        });
                                    });
    if (id) {
        subscriptions_->textSelection = id;
        return;
    }
    const std::string key = "failAttachTextSelectionObserver|" + bundleIdentifier;
    Log::warn(key, [&] { return "failed to attach text selection observer " + bundleIdentifier; });
}

void VEApplication::attachZidozerivObserver() {
    if (!dotSettings::zidozerivEnabled()) return;
    std::weak_ptr<VEApplication> weak = weak_from_this();
    auto id = AXObserver::subscribe(bundleIdentifier, zidozerivNotifications, std::nullopt, false,
                                    [weak](auto&, const AXElement& element, const std::string& notification) {
                                        auto self = weak.lock();
                                        if (!self || !dotSettings::zidozerivEnabled() || !self->isVisible.load()) return;
                                        self->zidozerivQ_->asyncBarrier([weak, element, notification] {
                                            if (auto self = weak.lock()) self->zidozerivElementChanged(element, notification);
                                        });
                                    });
    if (id) {
        subscriptions_->zidozeriv = id;
        return;
    }
    const std::string key = "failAttachZidozerivObserver|" + bundleIdentifier;
    Log::warn(key, [&] { return "failed to attach zidozeriv observer " + bundleIdentifier; });
}

void VEApplication::monitorWindowDestroy(const std::shared_ptr<VEWindow>& window) {
    std::weak_ptr<VEApplication> weak = weak_from_this();
    std::weak_ptr<VEWindow> weakWindow = window;
    subscribeQ_->asyncBarrier([weak, weakWindow] {
        auto self = weak.lock();
        auto window = weakWindow.lock();
        if (!self || !window) return;
        const auto number = window->windowId;
        const auto element = window->element;
        auto id = AXObserver::subscribe(self->bundleIdentifier, {"AXUIElementDestroyed"}, window->windowUIElement, false,
                                        [weak, number, element](auto&, const AXElement& sender, const std::string&) {
                                            auto self = weak.lock();
                                            if (!self || sender.platformElement() != element) return;
                                            self->dQ_->asyncBarrier([weak, number] {
                                                if (auto self = weak.lock()) self->removeWindow(number);
                                            });
                                        });
        if (id) {
            self->subscriptions_->windowToSubscriptionIds[number] = *id;
            return;
        }
        // Without it the panel would outlive its window: drop it now.
        self->dQ_->asyncBarrier([weak, window] {
            if (auto self = weak.lock()) self->dropWindow(window);
        });
        const std::string key = "failSubscribeWindowDestroyForApp|" + self->bundleIdentifier + "|" + std::to_string(number);
        Log::error(key, [&] {
            return "fail to subscribe to UIElement Destroy for window " + std::to_string(number) + ": " + self->bundleIdentifier;
        });
    });
}

// ---- Notifications (main thread)

void VEApplication::mainWindowSwitched() {
    // Each notice starts the wait over; the update follows the last of a burst.
    std::weak_ptr<VEApplication> weak = weak_from_this();
    mainWindowSwitchDebounceTimer_ = ClockTimer::scheduled(mainWindowSwitchDebounceSeconds, false, DispatchQueue::main(), [weak] {
        if (auto self = weak.lock()) self->scheduleMainWindowUpdate();
    });
}

void VEApplication::windowMovedOrResized(const AXElement& element) {
    if (!isVisible.load() || !element.roleString() || !element.isRealWindow()) return;
    std::weak_ptr<VEApplication> weak = weak_from_this();
    dQ_->asyncBarrier([weak, element] {
        if (auto self = weak.lock()) self->handleWindowMove(element);
    });
}

// ---- Handlers

void VEApplication::handleWindowMove(const AXElement& element) {
    if (!element.roleString()) return;
    const auto number = windowId(element.platformElement());
    if (!number) {
        Log::error("failGetWindowIDForWindowMove", "failed to get window ID for window move");
        return;
    }
    auto window = this->window(*number);
    if (!window) {
        Log::warn("windowMoveFiredForUnknownWindow", [&] {
            return "window move fired for unknown window: " + element.roleString().value_or("undefined") + " " +
                   std::to_string(*number) + " [" + numberList(windows.load()) + "] [" + bundleIdentifier + "]";
        });
        return;
    }
    const auto frame = element.frame();
    if (!frame) {
        Log::error("missingFrameOnKnownWindow", [&] {
            return "monitorWindowMove: window " + std::to_string(*number) + " for " + bundleIdentifier + " no longer has a frame";
        });
        return;
    }
    if (element.fullScreen()) {
        Log::debug([&] {
            return "monitorWindowMove: window " + std::to_string(*number) + " for " + bundleIdentifier +
                   " resized to be full screen, setting visible window to nil ";
        });
        setVisibleWindow(nullptr);
        return;
    }
    if (!isVisible.load()) {
        Log::warn(std::nullopt, [&] {
            return "monitorWindowMove: application " + bundleIdentifier + " visibility changed under us, not showing window " +
                   std::to_string(*number);
        });
        setVisibleWindow(nullptr);
        return;
    }
    setVisibleWindow(window);
    const QPointF origin(frame->x, frame->y);
    DispatchQueue::main().async([window, origin] { window->moveWithElement(origin); });
}

void VEApplication::textSelectionChanged(const AXElement& element, const std::string& notification) {
    auto visible = visibleWindow.load();
    if (!visible) return;
    const auto window = element.window();
    if (!window || *window != visible->windowUIElement) return;
    if (notification == "AXFocusedUIElementChanged") {
        auto model = visible->dotsVM();
        if (model && model->invokedCardWidgetType.value() == Kind::highlighterOptions) model->setInvokedCardWidget(Kind::home);
        return;
    }
    if (element.isSearchField()) return;
    visible->handleTextSelection(element);
}

void VEApplication::zidozerivElementChanged(const AXElement& element, const std::string& notification) {
    if (element.read<bool>("AXFocused") != std::optional<bool>(true)) return;
    auto visible = visibleWindow.load();
    if (!visible) return;
    const auto window = element.window();
    if (!window || *window != visible->windowUIElement) return;
    if (notification == "AXMainWindowChanged" || notification == "AXFocusedWindowChanged") {
        // The focused element of the whole desktop is this (frontmost) application's.
        if (auto focused = axUIApplication.focusedUIElement()) visible->handleZidozeriv(*focused);
        return;
    }
    visible->handleZidozeriv(element);
}

} // namespace velmora::app
