#include "Velmora/dot/VEZoomApplication.h"

#include <unistd.h>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/core/WindowHelpers.h"
#include "Zudevoz/accessibility/AXObserver.h"
#include "Zudevoz/accessibility/AccessibilityNavigator.h"

namespace velmora::app {

namespace ve_zoom_application {
namespace {

using zudevoz::AXElement;
using zudevoz::AccessibilityNavigator;
using Selector = zudevoz::StringSelectorDescriptor;
using telemetry::AggregationMethod;
using telemetry::Counter;

constexpr const char* meetingTitle = "Zoom Meeting";
constexpr const char* webinarTitle = "Zoom Webinar";
constexpr const char* meetingPrefixes[] = {meetingTitle, webinarTitle, "zoom share", "zoom floating video window"};
constexpr int searchBreadth = 300;
constexpr int searchTraversal = 100;

const std::vector<std::string>& watchedNotifications() {
    static const std::vector<std::string> names = {"AXWindowCreated",      "AXMainWindowChanged",    "AXFocusedWindowChanged",
                                                   "AXApplicationHidden",  "AXApplicationShown",     "AXWindowMiniaturized",
                                                   "AXWindowDeminiaturized", "AXTitleChanged"};
    return names;
}

void bump(Counter counter) { Telemetry::bump(counter, AggregationMethod::sum, std::nullopt, 1.0); }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The window's role as an optional prints it: Optional("AXWindow"), or nil.
std::string roleText(const AXElement& window) {
    const auto role = window.roleString();
    return role ? "Optional(\"" + *role + "\")" : std::string("nil");
}

// "windowCreated" for "AXWindowCreated".
std::string shortName(const std::string& notification) {
    if (notification.rfind("AX", 0) != 0 || notification.size() < 3) return notification;
    std::string name = notification.substr(2);
    name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

} // namespace
} // namespace ve_zoom_application

// ---- the panel -------------------------------------------------------------

VEZoomWindow::VEZoomWindow(std::weak_ptr<VEZoomApplication> application, std::uint32_t windowId, std::string bundleIdentifier,
                           std::int32_t processIdentifier, platform::AccessibilityElement element, QRectF frame,
                           std::weak_ptr<VEWindowVisibilityChanged> delegate)
    : VEWindow(windowId, std::move(bundleIdentifier), processIdentifier, element, frame, std::move(delegate)),
      veApplication(std::move(application)) {}

void VEZoomWindow::setUp() {
    VEWindow::setUp();
    if (auto app = veApplication.lock()) app->checkMeeting();
}

VEZoomWindow::~VEZoomWindow() {
    if (auto app = veApplication.lock()) app->checkMeeting();
}

// ---- the detector ------------------------------------------------------------

VelmoraNotifications::UserInfo VEZoomApplication::meetingUserInfo() {
    return {{"metadata", JSON::makeDictionary({{"platform", JSON("zoom")}, {"windowId", JSON(0)}, {"app", JSON(bundleIdentifierOfZoom)}})}};
}

std::weak_ptr<VEZoomApplication> VEZoomApplication::weakSelf() {
    return std::static_pointer_cast<VEZoomApplication>(shared_from_this());
}

bool VEZoomApplication::init() {
    const auto& own = platform::Bundle::identifier();
    zoomAppQ_ = std::make_unique<DispatchQueue>(DispatchQueue::FullLabel{own + "VEZoomApplication"});
    zoomAppUnsubscribeQ_ = std::make_unique<DispatchQueue>(DispatchQueue::FullLabel{own + "VEZoomApplication_Unsubscribe"});
    zoomOpQ_ = std::make_unique<DispatchQueue>(DispatchQueue::FullLabel{own + "VEZoomApplication_Microphone"});
    if (!VEApplication::init()) return false;
    started_ = true;
    ve_zoom_application::bump(telemetry::Counter::zoom_inits);
    Log::debug("init");
    zoomAppQ_->asyncBarrier([weak = weakSelf()] {
        if (auto self = weak.lock()) self->checkMeeting();
        if (weak.expired()) return;
        Log::debug("initial check done");
        Log::debug("calling monitor funcions");
        if (auto self = weak.lock()) self->monitorMicrophone();
        if (auto self = weak.lock()) self->monitorMeetingIndication();
    });
    return true;
}

VEZoomApplication::~VEZoomApplication() {
    if (!started_) return;
    ve_zoom_application::bump(telemetry::Counter::zoom_deinits);
    Log::warn("zoomClassDeinit|" + details(true, true, false), "deinit us.zoom.xos");
    if (meetingIndicationWindowActivitySubscriptionId_) {
        zoomAppUnsubscribeQ_->async([bundle = bundleIdentifier, id = *meetingIndicationWindowActivitySubscriptionId_] {
            Log::debug("unubscribing zoom app queue");
            (void)zudevoz::AXObserver::unsubscribe(bundle, id);
        });
    }
    if (micOn_) {
        Log::debug("removing mic on");
        VelmoraNotifications::remove(micOn_);
    }
    if (micOff_) {
        Log::debug("removing mic off");
        VelmoraNotifications::remove(micOff_);
    }
}

std::string VEZoomApplication::details(bool retries, bool counters, bool windowId) const {
    std::string text = meetingIndicationWindowActivitySubscriptionId_.value_or("none") + "|" + std::to_string(::getpid()) + "|" +
                       std::to_string(processIdentifier);
    if (retries) text += "|" + std::to_string(retriesLeft_.load());
    if (counters) text += "|" + std::to_string(zoomEnterMeetingCounter_.load()) + "|" + std::to_string(zoomLeaveMeetingCounter_.load());
    if (windowId) text += "|" + std::to_string(meetingWindowId_.load().value_or(0));
    return text + "|" + iso8601(clockNow());
}

std::shared_ptr<VEWindow> VEZoomApplication::makeWindow(std::uint32_t windowId, const platform::AccessibilityElement& element, QRectF frame,
                                                        Delegate delegate) {
    auto window = VEWindow::make<VEZoomWindow>(weakSelf(), windowId, bundleIdentifier, processIdentifier, element, frame, std::move(delegate));
    checkMeeting();
    return window;
}

void VEZoomApplication::monitorMicrophone() {
    auto onMicrophone = [weak = weakSelf()](const char* line, telemetry::Counter counter) {
        return [weak, line, counter](const Notification&) {
            Log::debug(line);
            ve_zoom_application::bump(counter);
            if (auto self = weak.lock()) self->checkMeeting();
        };
    };
    if (micOn_) VelmoraNotifications::remove(micOn_);
    micOn_ = VelmoraNotifications::observe(VelmoraNotifications::microphoneOn, nullptr, zoomOpQ_.get(),
                                           onMicrophone("micOn notification fired", telemetry::Counter::zoom_mic_on));
    if (micOff_) VelmoraNotifications::remove(micOff_);
    micOff_ = VelmoraNotifications::observe(VelmoraNotifications::microphoneOff, nullptr, zoomOpQ_.get(),
                                            onMicrophone("micOff notification fired", telemetry::Counter::zoom_mic_off));
}

void VEZoomApplication::monitorMeetingIndication() {
    auto subscription = zudevoz::AXObserver::subscribe(
        bundleIdentifier, ve_zoom_application::watchedNotifications(), axUIApplication, false,
        [weak = weakSelf()](zudevoz::AXNotificationObserver&, const zudevoz::AXElement&, const std::string& notification) {
            auto self = weak.lock();
            if (!self) return;
            ve_zoom_application::bump(telemetry::Counter::zoom_ax_events);
            Log::debug([&] { return "notification " + ve_zoom_application::shortName(notification) + " fired"; });
            self->checkMeeting();
        });
    if (subscription) {
        meetingIndicationWindowActivitySubscriptionId_ = subscription;
        Log::warn("zoomClassInit|" + details(false, false, false), "init us.zoom.xos");
        return;
    }
    if (retriesLeft_.load() > 0) {
        retriesLeft_.store(retriesLeft_.load() - 1);
        Log::error("failSubscribeZoomMeetingIndicationRetrying|" + details(true, false, false), [&] {
            return "failed to subscribe to window's creation, focus and title changes for " + bundleIdentifier + ", retries left " +
                   std::to_string(retriesLeft_.load());
        });
        ClockTimer::after(retryDelay, *zoomAppQ_, [weak = weakSelf()] {
            if (auto self = weak.lock()) self->monitorMeetingIndication();
        });
        return;
    }
    Log::error("failSubscribeZoomMeetingIndication|" + details(true, false, false), [&] {
        return "failed to subscribe to window's creation, focus and title changes for " + bundleIdentifier + ", no retries left";
    });
}

void VEZoomApplication::checkMeeting() {
    Log::debug("checkZoom meeting called");
    zoomAppQ_->asyncBarrier([weak = weakSelf()] {
        Log::debug("inside checkZoom queue");
        auto self = weak.lock();
        if (!self) return;
        // Its windows go as it quits: that is no end of the meeting, whose
        // recording the controller's teardown hands on.
        if (self->hasQuit()) {
            Log::debug("zoom quit - meeting left as it was");
            return;
        }
        bool inMeeting = false;
        if (self->isInMeetingBasedOnVisibleWindows()) {
            Log::debug([&] {
                return "user is in a meeting based on meeting indicator window id " +
                       std::to_string(self->meetingWindowId_.load().value_or(0));
            });
            inMeeting = true;
        } else {
            Log::debug("no visible window indicates user is in a meeting");
            const auto saved = self->meetingWindowId_.load();
            if (!saved) {
                Log::debug("there is no previously saved meeting indicator window id");
            } else if (expensiveExists(*saved)) {
                Log::debug([&] {
                    return "user is still in a meeting based on previously saved meeting indicator window id " + std::to_string(*saved);
                });
                inMeeting = true;
            } else {
                Log::debug([&] { return "previous meeting indicator window id " + std::to_string(*saved) + " is gone"; });
                self->meetingWindowId_.store(std::nullopt);
            }
        }
        // A quit that came while the windows were read took them with it.
        if (!inMeeting && self->hasQuit()) {
            Log::debug("zoom quit while its windows were read - meeting left as it was");
            return;
        }
        self->setIsInMeeting(inMeeting);
    });
}

bool VEZoomApplication::isInMeetingBasedOnVisibleWindows() {
    Log::debug("checking if it is in meeting based on visible windows");
    if (app_ && !app_->roleString()) {
        Log::debug("zoom app is now invalid, clearing");
        app_.reset();
    }
    if (!app_) {
        app_ = zudevoz::AXElement::firstApplication(bundleIdentifier);
        if (!app_) {
            Log::debug("did not find zoom application");
            return false;
        }
    }
    const auto listed = app_->read<platform::AXArray>("AXWindows");
    if (!listed) {
        Log::debug("failed to get app windows");
        return false;
    }
    for (const auto& value : *listed) {
        const auto element = value.get<platform::AccessibilityElement>();
        if (!element) continue;
        const zudevoz::AXElement window(*element);
        if (hasMeetingIndicator(window) && !hasWaitingRoomIndicator(window)) {
            Log::debug([&] { return "window " + window.description() + " indicates a meeting is ON"; });
            return true;
        }
        Log::debug([&] { return window.description() + " does not have a window meeting indicator"; });
    }
    Log::debug("no meetings based on visible windows");
    return false;
}

bool VEZoomApplication::hasMeetingIndicator(const zudevoz::AXElement& window) {
    Log::debug([&] { return "checking for window meeting indicator " + window.description(); });
    const auto title = window.title();
    if (!title) {
        Log::debug([&] { return "did not get title for window with role " + ve_zoom_application::roleText(window); });
        return false;
    }
    const auto number = windowId(window.platformElement());
    if (!number) {
        Log::debug([&] { return "did not get window id for window with role " + ve_zoom_application::roleText(window); });
        return false;
    }
    if (ve_zoom_application::startsWith(*title, ve_zoom_application::meetingTitle) || ve_zoom_application::startsWith(*title, ve_zoom_application::webinarTitle)) meetingWindowId_.store(*number);
    for (const char* prefix : ve_zoom_application::meetingPrefixes) {
        if (!ve_zoom_application::startsWith(*title, prefix)) continue;
        Log::debug([&] { return "title '" + *title + "' has a meeting prefix"; });
        return true;
    }
    const auto found = zudevoz::AccessibilityNavigator(window).find(
        ve_zoom_application::Selector::or_({ve_zoom_application::Selector::attribute(zudevoz::AXAttribute::roleDescription, "video render"),
                       ve_zoom_application::Selector::predicate([](const zudevoz::AXElement& e) { return e.read<std::string>("AXLabelValue") == "share content"; })}),
        zudevoz::AccessibilityNavigator::Scope::descendants(), 1, ve_zoom_application::searchBreadth, ve_zoom_application::searchTraversal);
    if (found.isEmpty() || hasWaitingRoomIndicator(window)) return false;
    Log::debug([&] { return "window has " + std::to_string(found.toArray().size()) + " video feeds - meeting indicator "; });
    return true;
}

bool VEZoomApplication::hasWaitingRoomIndicator(const zudevoz::AXElement& window) {
    Log::debug([&] { return "checking for window waiting room indicator " + window.description(); });
    const auto found = zudevoz::AccessibilityNavigator(window).find(
        ve_zoom_application::Selector::and_({ve_zoom_application::Selector::role(zudevoz::AXRole::button), ve_zoom_application::Selector::attribute(zudevoz::AXAttribute::description, "Test Speaker and Mic")}),
        zudevoz::AccessibilityNavigator::Scope::descendants(), 1, ve_zoom_application::searchBreadth, ve_zoom_application::searchTraversal);
    if (found.isEmpty()) return false;
    Log::debug([&] { return "waiting room indicators count " + std::to_string(found.toArray().size()); });
    return true;
}

void VEZoomApplication::setIsInMeeting(bool value) {
    const bool previous = isInMeeting_.load();
    isInMeeting_.store(value);
    meetingChanged(previous);
}

void VEZoomApplication::meetingChanged(bool previous) {
    const bool current = isInMeeting_.load();
    if (previous == current) {
        Log::debug([&] { return "isInMeeting value set, but did not change (" + ve_zoom_application::boolText(current) + ")"; });
        return;
    }
    if (current) {
        zoomEnterMeetingCounter_.store(zoomEnterMeetingCounter_.load() + 1);
        ve_zoom_application::bump(telemetry::Counter::zoom_meeting_on);
        Log::warn("zoomMeetingOn|" + details(true, true, true), "meeting is ON");
        VelmoraNotifications::post(VelmoraNotifications::enterMeeting, nullptr, meetingUserInfo());
    } else {
        zoomLeaveMeetingCounter_.store(zoomLeaveMeetingCounter_.load() + 1);
        ve_zoom_application::bump(telemetry::Counter::zoom_meeting_off);
        Log::warn("zoomMeetingOff|" + details(true, true, true), "meeting is OFF");
        VelmoraNotifications::post(VelmoraNotifications::leaveMeeting, nullptr, meetingUserInfo());
    }
}

} // namespace velmora::app
