#include "Platform/UserNotifications.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedUserNotifications.h"

namespace velmora::platform {
namespace user_notifications {
namespace {

FacilitySlot<UserNotifications>& slot() {
    static FacilitySlot<UserNotifications> s([] { return std::make_shared<sim::SimulatedUserNotifications>(); });
    return s;
}

} // namespace
} // namespace user_notifications

std::string rawValue(NotificationAuthorizationStatus status) {
    switch (status) {
    case NotificationAuthorizationStatus::notDetermined: return "notDetermined";
    case NotificationAuthorizationStatus::denied: return "denied";
    case NotificationAuthorizationStatus::authorized: return "authorized";
    case NotificationAuthorizationStatus::provisional: return "provisional";
    case NotificationAuthorizationStatus::ephemeral: return "ephemeral";
    }
    return "unknown";
}

std::shared_ptr<UserNotifications> UserNotifications::shared() { return user_notifications::slot().get(); }
void UserNotifications::install(std::shared_ptr<UserNotifications> notifications) {
    user_notifications::slot().install(std::move(notifications));
}

} // namespace velmora::platform
