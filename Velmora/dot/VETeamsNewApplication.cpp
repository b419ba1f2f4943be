#include "Velmora/dot/VETeamsNewApplication.h"

#include <unistd.h>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/core/WindowHelpers.h"
#include "Zudevoz/accessibility/AXObserver.h"
#include "Zudevoz/accessibility/AccessibilityNavigator.h"

namespace velmora::app {

namespace ve_teams_new_application {
namespace {

using zudevoz::AXElement;
using zudevoz::AccessibilityNavigator;
using Selector = zudevoz::StringSelectorDescriptor;

constexpr const char* leaveText = "Leave";
constexpr int searchLimit = 100;
constexpr int searchBreadth = 300;
constexpr int searchTraversal = 150;

const std::vector<std::string>& watchedNotifications() {
    static const std::vector<std::string> names = {"AXWindowCreated", "AXFocusedWindowChanged", "AXTitleChanged",
                                                   "AXApplicationDeactivated", "AXUIElementDestroyed"};
    return names;
}

std::string shortName(const std::string& notification) {
    if (notification.rfind("AX", 0) != 0 || notification.size() < 3) return notification;
    std::string name = notification.substr(2);
    name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

std::string optionalNumber(const std::optional<std::uint32_t>& number) {
    return number ? "Optional(" + std::to_string(*number) + ")" : std::string("nil");
}

} // namespace
} // namespace ve_teams_new_application

VelmoraNotifications::UserInfo VETeamsNewApplication::meetingUserInfo() {
    return {{"metadata",
             JSON::makeDictionary({{"platform", JSON("microsoft_teams2")}, {"windowId", JSON(0)}, {"app", JSON(bundleIdentifierOfTeams)}})}};
}

std::weak_ptr<VETeamsNewApplication> VETeamsNewApplication::weakSelf() {
    return std::static_pointer_cast<VETeamsNewApplication>(shared_from_this());
}

bool VETeamsNewApplication::init() {
    const auto& own = platform::Bundle::identifier();
    teamsAppQ_ = std::make_unique<DispatchQueue>(DispatchQueue::FullLabel{own + "VETeamsNewApplication"});
    teamsAppUnsubscribeQ_ = std::make_unique<DispatchQueue>(DispatchQueue::FullLabel{own + "VETeamsNewApplication_Unsubscribe"});
    teamsOpQ_ = std::make_unique<DispatchQueue>(DispatchQueue::FullLabel{own + "VETeamsNewApplication_Microphone"});
    teamsStartTimestamp_ = clockNow();
    if (!VEApplication::init()) return false;
    started_ = true;
    Log::debug("init");
    teamsAppQ_->asyncBarrier([weak = weakSelf()] {
        if (auto self = weak.lock()) self->checkMeeting();
        if (weak.expired()) return;
        Log::debug("initial check done");
        Log::debug("calling monitor functions");
        if (auto self = weak.lock()) self->monitorMicrophone();
        if (auto self = weak.lock()) self->monitorMeetingIndication();
    });
    return true;
}

VETeamsNewApplication::~VETeamsNewApplication() {
    if (!started_) return;
    Log::warn("teamsClassDeinit|" + details(true, true, false), "deinit com.microsoft.teams2");
    if (meetingIndicationWindowActivitySubscriptionId_) {
        teamsAppUnsubscribeQ_->async([bundle = bundleIdentifier, id = *meetingIndicationWindowActivitySubscriptionId_] {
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

std::string VETeamsNewApplication::details(bool retries, bool counters, bool windowId) const {
    std::string text = meetingIndicationWindowActivitySubscriptionId_.value_or("none") + "|" + std::to_string(::getpid()) + "|" +
                       std::to_string(processIdentifier);
    if (retries) text += "|" + std::to_string(retriesLeft_.load());
    if (counters) text += "|" + std::to_string(teamsEnterMeetingCounter_.load()) + "|" + std::to_string(teamsLeaveMeetingCounter_.load());
    if (windowId) text += "|" + std::to_string(meetingWindowId_.load().value_or(0));
    return text + "|" + iso8601(clockNow());
}

void VETeamsNewApplication::monitorMicrophone() {
    auto onMicrophone = [weak = weakSelf()](const char* line, telemetry::Command command) {
        return [weak, line, command](const Notification&) {
            Log::debug(line);
            Telemetry::record(command);
            if (auto self = weak.lock()) self->micActivityDetectionIsWorking_.store(true);
        };
    };
    if (micOn_) VelmoraNotifications::remove(micOn_);
    micOn_ = VelmoraNotifications::observe(VelmoraNotifications::microphoneOn, nullptr, teamsOpQ_.get(),
                                           onMicrophone("micOn notification fired", telemetry::Command::msft_teams_mic_on));
    if (micOff_) VelmoraNotifications::remove(micOff_);
    micOff_ = VelmoraNotifications::observe(VelmoraNotifications::microphoneOff, nullptr, teamsOpQ_.get(),
                                            onMicrophone("micOff notification fired", telemetry::Command::msft_teams_mic_off));
}

void VETeamsNewApplication::monitorMeetingIndication() {
    checkMeeting();
    Log::debug("initial check done");
    auto subscription = zudevoz::AXObserver::subscribe(
        bundleIdentifier, ve_teams_new_application::watchedNotifications(), axUIApplication, false,
        [weak = weakSelf()](zudevoz::AXNotificationObserver&, const zudevoz::AXElement&, const std::string& notification) {
            if (auto self = weak.lock()) self->accessibilityNotification(notification);
        });
    if (subscription) {
        meetingIndicationWindowActivitySubscriptionId_ = subscription;
        Log::warn("teamsClassInit|" + details(false, false, false), "init com.microsoft.teams2");
        return;
    }
    if (retriesLeft_.load() > 0) {
        retriesLeft_.store(retriesLeft_.load() - 1);
        Log::error("failSubscribeMSFTTeamsMeetingIndicationRetrying|" + details(true, false, false), [&] {
            return "failed to subscribe to window's creation, focus and title changes for " + bundleIdentifier + ", retries left " +
                   std::to_string(retriesLeft_.load());
        });
        ClockTimer::after(retryDelay, *teamsAppQ_, [weak = weakSelf()] {
            if (auto self = weak.lock()) self->monitorMeetingIndication();
        });
        return;
    }
    Log::error("failSubscribeMSFTTeamsMeetingIndication|" + details(true, false, false), [&] {
        return "failed to subscribe to window's creation, focus and title changes for " + bundleIdentifier + ", no retries left";
    });
}

// Main thread: a burst of notifications leads to one check, half a second after its last.
void VETeamsNewApplication::accessibilityNotification(const std::string& notification) {
    Log::debug([&] { return "notification " + ve_teams_new_application::shortName(notification) + " fired"; });
    debounceTimer_ = ClockTimer::scheduled(checkMeetingAXObserverDelay, false, DispatchQueue::main(), [weak = weakSelf()] {
        Log::info("check meeting enqueue");
        if (auto self = weak.lock()) self->checkMeeting();
    });
}

void VETeamsNewApplication::checkMeeting() {
    Log::debug("checkTeams meeting called");
    teamsAppQ_->asyncBarrier([weak = weakSelf()] {
        Log::debug("inside checkTeams queue");
        auto self = weak.lock();
        if (!self) return;
        if (self->isLeaveButtonActive()) {
            Log::debug("user is on a meeting - based on visible teams windows");
            self->setIsInMeeting(true);
            return;
        }
        const auto saved = self->meetingWindowId_.load();
        if (!saved) {
            Log::info("meetingId=" + ve_teams_new_application::optionalNumber(saved) + " exists=" + ve_teams_new_application::boolText(self->isInMeeting_));
            self->setIsInMeeting(false);
            return;
        }
        Log::info("meetingId=" + std::to_string(*saved) + " exists=" + ve_teams_new_application::boolText(self->isInMeeting_));
        const bool exists = expensiveExists(*saved);
        Log::info("doesMeetingIdExist=" + ve_teams_new_application::boolText(exists));
        self->setIsInMeeting(exists);
        if (!exists) self->meetingWindowId_.store(std::nullopt);
        Log::info("meetingId=" + ve_teams_new_application::optionalNumber(self->meetingWindowId_.load()) + " exists=" + ve_teams_new_application::boolText(self->isInMeeting_));
    });
}

bool VETeamsNewApplication::isLeaveButtonActive() {
    Log::debug("checking if is in meeting based on visible windows");
    if (app_ && !app_->roleString()) app_.reset();
    if (!app_) {
        app_ = zudevoz::AXElement::firstApplication(bundleIdentifier);
        if (!app_) return false;
    }
    const auto listed = app_->read<platform::AXArray>("AXWindows");
    if (!listed) return false;
    const auto leave = ve_teams_new_application::Selector::predicate([](const zudevoz::AXElement& e) {
        const auto description = e.read<std::string>("AXDescription");
        return description && description->find(ve_teams_new_application::leaveText) != std::string::npos;
    });
    for (const auto& value : *listed) {
        const auto element = value.get<platform::AccessibilityElement>();
        if (!element) continue;
        const auto found = zudevoz::AccessibilityNavigator(zudevoz::AXElement(*element))
                               .find(leave, zudevoz::AccessibilityNavigator::Scope::descendants(), ve_teams_new_application::searchLimit, ve_teams_new_application::searchBreadth, ve_teams_new_application::searchTraversal)
                               .toElement();
        if (!found) continue;
        meetingWindowId_.store(found->getWindowId());
        Log::debug("isLeaveButtonActive");
        return true;
    }
    return false;
}

void VETeamsNewApplication::setIsInMeeting(bool value) {
    const bool previous = isInMeeting_;
    isInMeeting_ = value;
    meetingChanged(previous);
}

void VETeamsNewApplication::meetingChanged(bool previous) {
    if (previous == isInMeeting_) return;
    if (isInMeeting_) {
        teamsEnterMeetingCounter_.store(teamsEnterMeetingCounter_.load() + 1);
        Log::warn("teamsMeetingOn|" + details(true, true, true), "meeting is ON");
        if (micActivityDetectionIsWorking_.load()) {
            Log::info("Letting mic based logic trigger meeting ON event");
        } else {
            VelmoraNotifications::post(VelmoraNotifications::enterMeeting, nullptr, meetingUserInfo());
        }
        return;
    }
    Log::info("meeting is OFF");
    teamsLeaveMeetingCounter_.store(teamsLeaveMeetingCounter_.load() + 1);
    Log::warn("teamsMeetingOff|" + details(true, true, true), "meeting is OFF");
    if (micActivityDetectionIsWorking_.load()) {
        Log::info("Letting mic based logic trigger meeting OFF event");
    } else {
        VelmoraNotifications::post(VelmoraNotifications::leaveMeeting, nullptr, meetingUserInfo());
    }
}

} // namespace velmora::app
