#pragma once
// The dot's controller for the new Microsoft Teams client, which also tells
// when the user is in a Teams meeting: a Teams window holds an element
// described as "Leave" (the control that leaves a call), or the window where
// one was seen last still exists. Each change of that decision posts
// `enterMeeting` or `leaveMeeting`, until the first microphone notice shows
// that the microphone monitor works: from then on the audio coordinator's
// microphone handling ends and starts Teams meetings, and the changes are
// only counted and logged.
//
// Checks are asked for at start-up, by each subscription attempt and, 0.5
// seconds after the last of a burst, by Teams' accessibility notifications.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>

#include "Velmora/dot/VEApplication.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {

class VETeamsNewApplication : public VEApplication {
public:
    static constexpr const char* bundleIdentifierOfTeams = "com.microsoft.teams2";
    static constexpr int subscriptionRetries = 5;
    static constexpr double retryDelay = 1.0;
    static constexpr double checkTeamsMicOffDelay = 0.5;
    static constexpr double checkMeetingAXObserverDelay = 0.5;

    // Posts nothing, even in a meeting.
    ~VETeamsNewApplication() override;

    virtual void monitorMicrophone();
    virtual void monitorMeetingIndication();
    // Queues one check; returns at once.
    virtual void checkMeeting();
    virtual bool isLeaveButtonActive();

    bool isInMeeting() const { return isInMeeting_; }
    // Runs the change handler with the previous value (the detector's queue only).
    void setIsInMeeting(bool value);

    int retriesLeft() const { return retriesLeft_.load(); }
    int enterMeetingCounter() const { return teamsEnterMeetingCounter_.load(); }
    int leaveMeetingCounter() const { return teamsLeaveMeetingCounter_.load(); }
    std::optional<std::uint32_t> meetingWindowId() const { return meetingWindowId_.load(); }
    bool micActivityDetectionIsWorking() const { return micActivityDetectionIsWorking_.load(); }
    DispatchQueue& teamsAppQ() const { return *teamsAppQ_; }

    // {"metadata": {"platform": "microsoft_teams2", "windowId": 0, "app": "com.microsoft.teams2"}}.
    static VelmoraNotifications::UserInfo meetingUserInfo();

protected:
    using VEApplication::VEApplication;
    friend class VEApplication;
    bool init() override;

private:
    std::string details(bool retries, bool counters, bool windowId) const;
    void meetingChanged(bool previous);
    void accessibilityNotification(const std::string& notification);
    std::weak_ptr<VETeamsNewApplication> weakSelf();

    std::unique_ptr<DispatchQueue> teamsAppQ_;
    std::unique_ptr<DispatchQueue> teamsAppUnsubscribeQ_;
    std::unique_ptr<DispatchQueue> teamsOpQ_;
    QDateTime teamsStartTimestamp_;
    std::optional<std::string> meetingIndicationWindowActivitySubscriptionId_; // teamsAppQ
    ClockTimer debounceTimer_;                                                 // main thread
    std::optional<zudevoz::AXElement> app_;                                    // teamsAppQ
    VelmoraNotifications::ObserverToken micOn_;
    VelmoraNotifications::ObserverToken micOff_;
    Atomic<int> retriesLeft_{subscriptionRetries};
    Atomic<int> teamsEnterMeetingCounter_{0};
    Atomic<int> teamsLeaveMeetingCounter_{0};
    Atomic<std::optional<std::uint32_t>> meetingWindowId_{std::nullopt};
    Atomic<bool> micActivityDetectionIsWorking_{false};
    bool isInMeeting_ = false; // teamsAppQ
    bool started_ = false;
};

} // namespace velmora::app
