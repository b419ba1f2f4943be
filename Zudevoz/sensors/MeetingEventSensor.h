#pragma once
// Meetings the application's detectors enter and leave become "meeting-enter"
// and "meeting-leave" events, `delay` seconds after they are posted.
#include <atomic>
#include <cstdint>
#include <optional>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/system/Notifications.h"

namespace zudevoz {

class MeetingEventSensor {
public:
    static constexpr const char* ENTER = "ENTER";
    static constexpr const char* LEAVE = "LEAVE";
    // Seconds between a notification and its event.
    static inline std::atomic<double> delay{3.0};

    // Observes from now on.
    MeetingEventSensor();
    // Ends both observations; events already scheduled are still raised.
    ~MeetingEventSensor();
    MeetingEventSensor(const MeetingEventSensor&) = delete;
    MeetingEventSensor& operator=(const MeetingEventSensor&) = delete;

    // Schedules the event of one notification ("ENTER" or "LEAVE").
    static void handle(const char* type, const velmora::Notification& notification);

private:
    velmora::VelmoraNotifications::ObserverToken enterMeetingObserver_;
    velmora::VelmoraNotifications::ObserverToken leaveMeetingObserver_;
};

// The window number under "windowId" of a notice's metadata: an integer
// from 0 to 4294967295, else none (a larger or negative value names no window).
std::optional<std::uint32_t> windowNumberOf(const velmora::JSON& metadata);

} // namespace zudevoz
