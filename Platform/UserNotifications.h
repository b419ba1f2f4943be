#pragma once
// Notifications shown to the user by the desktop: permission, categories of
// notifications with their action buttons, requests to show one, and the
// user's responses. Every completion and the delegate run on threads of the
// facility's own choosing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QVariantMap>

namespace velmora::platform {

enum class NotificationAuthorizationStatus {
    notDetermined,
    denied,
    authorized,
    provisional,
    ephemeral,
};
// The case's name, e.g. "denied".
std::string rawValue(NotificationAuthorizationStatus status);

// Options of an authorization request, as bits.
enum NotificationAuthorizationOption : unsigned {
    authorizationOptionBadge = 1u << 0,
    authorizationOptionSound = 1u << 1,
    authorizationOptionAlert = 1u << 2,
};

// Options of an action, as bits; none: the action neither brings the
// application forward nor is destructive nor needs authentication.
enum NotificationActionOption : unsigned {
    actionOptionAuthenticationRequired = 1u << 0,
    actionOptionDestructive = 1u << 1,
    actionOptionForeground = 1u << 2,
};

struct NotificationError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    bool operator==(const NotificationError&) const = default;
};

struct NotificationAction {
    std::string identifier;
    std::string title;
    unsigned options = 0;
    bool operator==(const NotificationAction&) const = default;
};

struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;
    std::vector<std::string> intentIdentifiers;
    unsigned options = 0;
    bool operator==(const NotificationCategory&) const = default;
};

// Unset fields stay unset; without sound the notification is silent.
struct NotificationContent {
    std::string categoryIdentifier;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> body;
    std::optional<std::string> sound;
    std::optional<int> badge;
    std::optional<std::string> threadIdentifier;
    QVariantMap userInfo;
    bool operator==(const NotificationContent&) const = default;
};

// Delivers after a delay instead of at once.
struct NotificationTrigger {
    double timeInterval = 0;
    bool repeats = false;
    bool operator==(const NotificationTrigger&) const = default;
};

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
    std::optional<NotificationTrigger> trigger; // absent: at once
    bool operator==(const NotificationRequest&) const = default;
};

// The action identifier of a response when the user clicks the notification itself.
inline constexpr const char* kNotificationDefaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";
// ... and when the user dismisses it.
inline constexpr const char* kNotificationDismissActionIdentifier = "com.apple.UNNotificationDismissActionIdentifier";

struct NotificationResponse {
    std::string actionIdentifier;
    NotificationRequest request; // of the notification answered
};

struct NotificationSettings {
    NotificationAuthorizationStatus authorizationStatus = NotificationAuthorizationStatus::notDetermined;
};

class UserNotificationsDelegate {
public:
    virtual ~UserNotificationsDelegate() = default;
    // The user picked an action (or clicked or dismissed the notification);
    // `completionHandler` is to be called once the response is handled.
    virtual void didReceive(const NotificationResponse& response, std::function<void()> completionHandler) = 0;
};

class UserNotifications {
public:
    using AuthorizationCompletion = std::function<void(bool granted, std::optional<NotificationError> error)>;
    using SettingsCompletion = std::function<void(NotificationSettings settings)>;
    using AddCompletion = std::function<void(std::optional<NotificationError> error)>;

    virtual ~UserNotifications() = default;

    virtual void requestAuthorization(unsigned options, AuthorizationCompletion completion) = 0;
    virtual void getNotificationSettings(SettingsCompletion completion) = 0;
    virtual void add(NotificationRequest request, AddCompletion completion) = 0;
    // Withdraws every notification of the application: those shown and those
    // still waiting for their trigger.
    virtual void removeAllNotifications() = 0;
    // Withdraws the application's notifications with these identifiers,
    // shown or still waiting; unknown identifiers are passed over.
    virtual void removeNotifications(std::vector<std::string> identifiers) = 0;
    // Replaces every category registered before.
    virtual void setNotificationCategories(std::vector<NotificationCategory> categories) = 0;
    // Held weakly; receives the user's responses.
    virtual void setDelegate(std::weak_ptr<UserNotificationsDelegate> delegate) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<UserNotifications> shared();
    static void install(std::shared_ptr<UserNotifications> notifications);
};

} // namespace velmora::platform
