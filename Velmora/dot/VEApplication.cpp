#include "Velmora/dot/VEApplication.h"

#include <algorithm>
#include <atomic>


#include "Platform/Bundle.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/accessibility/AXObserver.h"

namespace velmora::app {

namespace {

using platform::AccessibilityElement;
using zudevoz::AXElement;

std::string text(bool value) { return value ? "true" : "false"; }

std::atomic<int> teardowns{0};

} // namespace

std::string VEApplication::dQLabel(const std::string& own, const std::string& bid) { return own + ".VEApplication_" + bid; }
std::string VEApplication::zidozerivQLabel(const std::string& own, const std::string& bid) { return own + ".Zidozeriv_" + bid; }
std::string VEApplication::highlighterQLabel(const std::string& own, const std::string& bid) { return own + ".Highlighter_" + bid; }
std::string VEApplication::subscribeQLabel(const std::string& own, const std::string& bid) {
    return own + "VEApplication_" + bid + "_UnsubscribeQ";
}

VEApplication::VEApplication(std::string bundleIdentifier, std::int32_t processIdentifier,
                             platform::RunningApplication runningApplication, bool visible, Delegate delegate)
    : bundleIdentifier(std::move(bundleIdentifier)),
      processIdentifier(processIdentifier),
      runningApplication(std::move(runningApplication)),
      axApplication(platform::Accessibility::shared()->applicationElement(processIdentifier).value_or(AccessibilityElement())),
      axUIApplication(axApplication),
      veWindowDelegate_(std::move(delegate)) {
    Log::debug([&] { return "initializing " + this->bundleIdentifier + ": " + std::to_string(processIdentifier); });
    isVisible.store(visible);
}

bool VEApplication::init() {
    if (!axUIApplication.roleString()) {
        Log::warn("invalidApplicationInInit", [&] { return bundleIdentifier + " was invalid on initialization"; });
        return false;
    }
    const auto& own = platform::Bundle::identifier();
    dQ_ = std::make_shared<DispatchQueue>(DispatchQueue::FullLabel{dQLabel(own, bundleIdentifier)});
    zidozerivQ_ = std::make_shared<DispatchQueue>(DispatchQueue::FullLabel{zidozerivQLabel(own, bundleIdentifier)});
    highlighterQ_ = std::make_shared<DispatchQueue>(DispatchQueue::FullLabel{highlighterQLabel(own, bundleIdentifier)});
    subscribeQ_ = std::make_shared<DispatchQueue>(DispatchQueue::FullLabel{subscribeQLabel(own, bundleIdentifier)});
    initialized_ = true;
    scheduleMainWindowUpdate();
    startMonitoring();
    Log::debug([&] { return "initialized " + bundleIdentifier + ": " + std::to_string(processIdentifier); });
    return true;
}

VEApplication::~VEApplication() {
    Log::debug([&] { return "deinitializing " + bundleIdentifier + ": " + std::to_string(processIdentifier); });
    if (initialized_) {
        // The last block on subscribeQ takes the queues with it, so that none is
        // destroyed by a thread that one of its blocks may be waiting for.
        ++teardowns;
        subscribeQ_->asyncBarrier([subscriptions = subscriptions_, bundle = bundleIdentifier,
                                   queues = std::vector{dQ_, zidozerivQ_, highlighterQ_}, self = subscribeQ_]() mutable {
            for (const auto* id : {&subscriptions->mainWindowSwitch, &subscriptions->windowMove, &subscriptions->textSelection,
                                   &subscriptions->zidozeriv}) {
                if (*id) zudevoz::AXObserver::unsubscribe(bundle, **id);
            }
            for (const auto& [number, id] : subscriptions->windowToSubscriptionIds) zudevoz::AXObserver::unsubscribe(bundle, id);
            queues.clear();
            --teardowns;
            self.reset();
        });
    }
    // A recording of this application's meeting ends when the application quit
    // or its dot was turned off (nothing would see the meeting end any more);
    // a controller let go for other reasons leaves it to its own road.
    if (hasQuit() || turnedOff_.load()) {
        auto& recorder = AudioRecorderManager::shared();
        if (auto session = recorder.recordingSession.value();
            session && session->platform.bundleIdentifier() == std::optional<std::string_view>(bundleIdentifier)) {
            Log::debug([&] { return bundleIdentifier + " deinit - recording " + session->id + " stopping"; });
            recorder.enqueue();
        }
    }
    for (auto& window : windows.load()) {
        DispatchQueue::main().async([window] { window->orderOut(); });
    }
    windows.store({});
    visibleWindow.store(nullptr);
    mainWindowSwitchDebounceTimer_.invalidate();
    Log::debug([&] { return "deinitialized " + bundleIdentifier + ": " + std::to_string(processIdentifier); });
}

bool VEApplication::hasQuit() const {
    return terminated_.load() || !platform::Workspace::shared()->application(processIdentifier);
}

int VEApplication::teardownsUnderWay() { return teardowns.load(); }

void VEApplication::scheduleMainWindowUpdate() {
    std::weak_ptr<VEApplication> weak = weak_from_this();
    dQ_->asyncBarrier([weak] {
        if (auto self = weak.lock()) self->updateMainWindow();
    });
}

void VEApplication::setIsVisible(bool visible) {
    std::weak_ptr<VEApplication> weak = weak_from_this();
    dQ_->asyncBarrier([weak, visible] {
        auto self = weak.lock();
        if (!self) return;
        const bool old = self->isVisible.load();
        if (old == visible) return;
        Log::debug([&] { return "setIsVisible: " + self->bundleIdentifier + " visible: " + text(old) + " -> " + text(visible); });
        self->isVisible.store(visible);
        self->scheduleMainWindowUpdate();
    });
}

std::shared_ptr<VEWindow> VEApplication::makeWindow(std::uint32_t windowId, const AccessibilityElement& element, QRectF frame,
                                                    Delegate delegate) {
    return VEWindow::make<VEWindow>(windowId, bundleIdentifier, processIdentifier, element, frame, std::move(delegate));
}

std::shared_ptr<VEWindow> VEApplication::window(std::uint32_t windowId) const {
    for (const auto& w : windows.load()) {
        if (w->windowId == windowId) return w;
    }
    return nullptr;
}

std::optional<std::uint32_t> VEApplication::windowId(const AccessibilityElement& element) {
    const auto cached = windowElementToIdCache.mutate([&](auto& cache) -> std::optional<std::uint32_t> {
        auto it = cache.find(element);
        if (it == cache.end()) return std::nullopt;
        return it->second;
    });
    if (cached) return cached;
    const auto number = platform::Accessibility::shared()->windowNumber(element);
    if (!number || *number == 0) return std::nullopt;
    windowElementToIdCache.mutate([&](auto& cache) { cache[element] = *number; });
    return *number;
}

std::optional<AccessibilityElement> VEApplication::mainWindowElement() const {
    auto value = platform::Accessibility::shared()->attribute(axApplication, "AXMainWindow");
    if (!value) return std::nullopt;
    if (auto element = value->get<AccessibilityElement>()) return *element;
    return std::nullopt;
}

void VEApplication::updateMainWindow() {
    if (!isVisible.load()) {
        Log::debug([&] { return "updateMainWindow: application " + bundleIdentifier + " is no longer visible"; });
        setVisibleWindow(nullptr);
        return;
    }
    const auto main = mainWindowElement();
    if (!main) {
        Log::debug([&] { return "updateMainWindow: didn't get main window element for " + bundleIdentifier; });
        setVisibleWindow(nullptr);
        return;
    }
    if (auto visible = visibleWindow.load(); visible && visible->element == *main) return;
    const AXElement window(*main);
    if (!window.isRealWindow()) {
        Log::debug([&] { return "updateMainWindow: main window element for " + bundleIdentifier + " is not a real window"; });
        Log::debug([&] {
            return "updateMainWindow: non-real window role: " + window.roleString().value_or("nil") +
                   ", subrole: " + window.read<std::string>("AXSubrole").value_or("undefined");
        });
        setVisibleWindow(nullptr);
        return;
    }
    if (window.fullScreen()) {
        Log::debug([&] { return "updateMainWindow: main window element for " + bundleIdentifier + " is in full screen"; });
        setVisibleWindow(nullptr);
        return;
    }
    if (window.minimized()) {
        Log::debug([&] { return "updateMainWindow: main window element for " + bundleIdentifier + " is minimized"; });
        return;
    }
    const auto frame = window.frame();
    if (!frame) {
        Log::error(std::nullopt, [&] {
            return "updateMainWindow: failed to get frame for main window element (" + window.roleString().value_or("undefined") +
                   " for " + bundleIdentifier;
        });
        setVisibleWindow(nullptr);
        return;
    }
    const auto number = windowId(*main);
    if (!number) {
        Log::error(std::nullopt, [&] {
            return "updateMainWindow: failed to get window ID for main window element (" +
                   window.roleString().value_or("undefined") + " for " + bundleIdentifier;
        });
        setVisibleWindow(nullptr);
        return;
    }
    if (auto known = this->window(*number)) {
        if (isVisible.load()) {
            Log::debug([&] {
                return "updateMainWindow: window " + std::to_string(*number) + " for application " + bundleIdentifier + " set to visible";
            });
            setVisibleWindow(known);
        } else {
            Log::warn(std::nullopt, [&] {
                return "updateMainWindow: app " + bundleIdentifier + " visibility status changed mid-update: main window set to nil";
            });
            setVisibleWindow(nullptr);
        }
        return;
    }
    insertWindow(*main, *number, QRectF(frame->x, frame->y, frame->width, frame->height));
    Log::debug([&] {
        return "updateMainWindow: window " + std::to_string(*number) + " for application " + bundleIdentifier +
               " set to visible [first visit]";
    });
}

void VEApplication::setVisibleWindow(std::shared_ptr<VEWindow> next) {
    const auto old = visibleWindow.mutate([&](auto& current) { return std::exchange(current, next); });
    if (!old && !next) return;
    if (old && next && old->windowId == next->windowId) return;
    if (!next) {
        for (auto& window : windows.load()) {
            DispatchQueue::main().async([window] { window->orderOut(); });
        }
        return;
    }
    if (!next->windowUIElement.roleString()) {
        Log::error("double_dots_VEWindow", [&] {
            return "invalid windowUIElement: " + next->windowUIElement.description() + " for application " + bundleIdentifier;
        });
        removeWindow(next->windowId);
        return;
    }
    DispatchQueue::main().async([old, next] {
        if (old) old->orderOut();
        next->orderFront();
    });
}

void VEApplication::insertWindow(const AccessibilityElement& element, std::uint32_t number, QRectF frame) {
    std::weak_ptr<VEApplication> weak = weak_from_this();
    const std::string bundle = bundleIdentifier;
    DispatchQueue::main().sync([&] {
        auto self = weak.lock();
        if (!self) {
            Log::debug("insertWindow: self was released");
            return;
        }
        Log::debug([&] { return "insertWindow: creating VEWindow " + std::to_string(number) + " for " + bundle; });
        auto window = self->makeWindow(number, element, frame, self->veWindowDelegate_);
        Log::debug([&] { return "insertWindow: VEWindow " + std::to_string(number) + " for " + bundle + " is created"; });
        if (!window->windowUIElement.roleString()) {
            Log::debug([&] { return "insertWindow: VEWindow " + std::to_string(number) + " is no longer valid - not adding to our array"; });
            return;
        }
        self->windows.mutate([&](auto& list) { list.push_back(window); });
        self->monitorWindowDestroy(window);
        Log::debug([&] { return "insertWindow: " + std::to_string(number) + " for " + bundle; });
        self->dQ_->asyncBarrier([weak, window] {
            auto self = weak.lock();
            if (!self) return;
            if (self->isVisible.load()) {
                Log::debug([&] {
                    return "insertWindow: visibleWindow being set to " + std::to_string(window->windowId) + " for " + self->bundleIdentifier;
                });
                self->setVisibleWindow(window);
            } else {
                Log::debug([&] {
                    return "insertWindow: " + self->bundleIdentifier + " visibility was set to false - not displaying inserted window " +
                           std::to_string(window->windowId);
                });
            }
        });
    });
}

void VEApplication::removeWindow(std::uint32_t number) {
    auto window = this->window(number);
    if (!window) {
        Log::error(std::nullopt, [&] {
            return "removeWindow: window destroy event fired for window " + std::to_string(number) + " for " + bundleIdentifier +
                   " that we no longer have";
        });
        return;
    }
    Log::debug([&] { return "removeWindow: destroying window " + std::to_string(number) + " for " + bundleIdentifier; });
    dropWindow(window);
    // The destroy subscription was made before this removal (both run on
    // subscribeQ in order), so a missing id means it failed.
    subscribeQ_->asyncBarrier([subscriptions = subscriptions_, bundle = bundleIdentifier, number] {
        auto it = subscriptions->windowToSubscriptionIds.find(number);
        if (it == subscriptions->windowToSubscriptionIds.end()) {
            Log::error(std::nullopt, [&] {
                return "removeWindow: window destroy event fired for window " + std::to_string(number) + " for " + bundle +
                       " that we no longer have subscription for";
            });
            return;
        }
        const std::string id = it->second;
        subscriptions->windowToSubscriptionIds.erase(it);
        zudevoz::AXObserver::unsubscribe(bundle, id);
    });
}

// Out of the list and off the screen.
void VEApplication::dropWindow(const std::shared_ptr<VEWindow>& window) {
    DispatchQueue::main().async([window] { window->orderOut(); });
    windows.mutate([&](auto& list) { std::erase(list, window); });
    windowElementToIdCache.mutate([&](auto& cache) { cache.erase(window->element); });
    if (auto visible = visibleWindow.load(); visible && visible->windowId == window->windowId) setVisibleWindow(nullptr);
}

} // namespace velmora::app
