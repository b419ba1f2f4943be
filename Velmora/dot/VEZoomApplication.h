#pragma once
// The dot's controller for the Zoom desktop client, which also tells when the
// user is in a Zoom meeting: from what Zoom's windows show (a meeting or
// webinar title, a video or shared-content element without the waiting
// room's test button, or the meeting window seen last still existing). Each
// change of that decision posts `enterMeeting` or `leaveMeeting`.
//
// Checks are asked for by Zoom's accessibility notifications, any microphone
// notice, and the making and release of Zoom's dot panels; each runs on the
// detector's serial queue. Everything queued holds the detector weakly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Velmora/dot/VEApplication.h"
#include "Velmora/dot/VEWindow.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {

class VEZoomApplication;

// Zoom's dot panel: its making and its release each ask for a check.
class VEZoomWindow : public VEWindow {
public:
    ~VEZoomWindow() override;
    std::weak_ptr<VEZoomApplication> veApplication;

protected:
    VEZoomWindow(std::weak_ptr<VEZoomApplication> application, std::uint32_t windowId, std::string bundleIdentifier,
                 std::int32_t processIdentifier, platform::AccessibilityElement element, QRectF frame,
                 std::weak_ptr<VEWindowVisibilityChanged> delegate);
    void setUp() override;
    friend class VEWindow;
};

class VEZoomApplication : public VEApplication {
public:
    static constexpr const char* bundleIdentifierOfZoom = "us.zoom.xos";
    static constexpr int subscriptionRetries = 5;
    static constexpr double retryDelay = 1.0;

    // Posts nothing, even in a meeting.
    ~VEZoomApplication() override;

    std::shared_ptr<VEWindow> makeWindow(std::uint32_t windowId, const platform::AccessibilityElement& element, QRectF frame,
                                         Delegate delegate) override;

    virtual void monitorMicrophone();
    virtual void monitorMeetingIndication();
    // Queues one check; returns at once.
    virtual void checkMeeting();
    virtual bool isInMeetingBasedOnVisibleWindows();
    virtual bool hasMeetingIndicator(const zudevoz::AXElement& window);
    bool hasWaitingRoomIndicator(const zudevoz::AXElement& window);

    bool isInMeeting() const { return isInMeeting_.load(); }
    // Runs the change handler with the previous value (the detector's queue only).
    void setIsInMeeting(bool value);

    int retriesLeft() const { return retriesLeft_.load(); }
    int enterMeetingCounter() const { return zoomEnterMeetingCounter_.load(); }
    int leaveMeetingCounter() const { return zoomLeaveMeetingCounter_.load(); }
    std::optional<std::uint32_t> meetingWindowId() const { return meetingWindowId_.load(); }
    DispatchQueue& zoomAppQ() const { return *zoomAppQ_; }

    // The meeting notices' user info: {"metadata": {"platform": "zoom", "windowId": 0, "app": "us.zoom.xos"}}.
    static VelmoraNotifications::UserInfo meetingUserInfo();

protected:
    using VEApplication::VEApplication;
    friend class VEApplication;
    bool init() override;

private:
    // "|"-separated details of the keyed lines: subscription, own and Zoom's
    // process, then those `fields` asks for.
    std::string details(bool retries, bool counters, bool windowId) const;
    void meetingChanged(bool previous);
    std::weak_ptr<VEZoomApplication> weakSelf();

    std::unique_ptr<DispatchQueue> zoomAppQ_;
    std::unique_ptr<DispatchQueue> zoomAppUnsubscribeQ_;
    std::unique_ptr<DispatchQueue> zoomOpQ_;
    std::optional<std::string> meetingIndicationWindowActivitySubscriptionId_; // zoomAppQ
    std::optional<zudevoz::AXElement> app_;                                    // zoomAppQ
    VelmoraNotifications::ObserverToken micOn_;
    VelmoraNotifications::ObserverToken micOff_;
    Atomic<int> retriesLeft_{subscriptionRetries};
    Atomic<int> zoomEnterMeetingCounter_{0};
    Atomic<int> zoomLeaveMeetingCounter_{0};
    Atomic<std::optional<std::uint32_t>> meetingWindowId_{std::nullopt};
    Atomic<bool> isInMeeting_{false};
    bool started_ = false;
};

} // namespace velmora::app
