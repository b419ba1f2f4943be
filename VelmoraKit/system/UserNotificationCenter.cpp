#include "VelmoraKit/system/UserNotificationCenter.h"

#include <array>
#include <utility>

#include "Platform/Bundle.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/AppKitHelpers.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora {
namespace {

using platform::NotificationAction;
using platform::NotificationAuthorizationStatus;
using platform::NotificationCategory;
using platform::NotificationContent;
using platform::NotificationRequest;

constexpr std::array<std::string_view, 3> categoryIdentifiers = {"STARTING_RECORDING", "DETECTING_MEETING",
                                                                 "SAVING_TRANSCRIPTION"};
constexpr std::array<std::string_view, 3> actionIdentifiers = {"CANCEL_RECORDING", "START_RECORDING", "OPEN_MEMORY"};

template <class E, std::size_t N>
std::optional<E> lookUp(const std::array<std::string_view, N>& raws, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (raws[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

NotificationCategory category(UNNotificationCategory::Identifiers identifier, NotificationAction action) {
    return {std::string(UNNotificationCategory::rawValue(identifier)), {std::move(action)}, {}, 0};
}

NotificationAction action(UNNotificationAction::Identifiers identifier, const char* title) {
    return {std::string(UNNotificationAction::rawValue(identifier)), title, 0};
}

NotificationContent content(UNNotificationCategory::Identifiers identifier, const char* title) {
    NotificationContent c;
    c.categoryIdentifier = std::string(UNNotificationCategory::rawValue(identifier));
    c.title = title;
    return c;
}

NotificationRequest request(NotificationContent content, UNNotificationRequest::Trigger trigger) {
    return {VelmoraKit::Util::generateBase62(12), std::move(content), std::move(trigger)};
}

} // namespace

std::string_view UNNotificationCategory::rawValue(Identifiers identifier) {
    return categoryIdentifiers[static_cast<std::size_t>(identifier)];
}
std::optional<UNNotificationCategory::Identifiers> UNNotificationCategory::fromRaw(std::string_view text) {
    return lookUp<Identifiers>(categoryIdentifiers, text);
}

NotificationCategory UNNotificationCategory::START_RECORDING() {
    return category(Identifiers::start_recording, UNNotificationAction::CANCEL_RECORDING_START());
}
NotificationCategory UNNotificationCategory::DETECTED_MEETING() {
    return category(Identifiers::detected_meeting, UNNotificationAction::START_RECORDING());
}
NotificationCategory UNNotificationCategory::SAVED_TRANSCRIPTION() {
    return category(Identifiers::saved_transcription, UNNotificationAction::OPEN_MEMORY());
}

std::string_view UNNotificationAction::rawValue(Identifiers identifier) {
    return actionIdentifiers[static_cast<std::size_t>(identifier)];
}
std::optional<UNNotificationAction::Identifiers> UNNotificationAction::fromRaw(std::string_view text) {
    return lookUp<Identifiers>(actionIdentifiers, text);
}

NotificationAction UNNotificationAction::CANCEL_RECORDING_START() {
    return action(Identifiers::cancel_recording, "Cancel Recording");
}
NotificationAction UNNotificationAction::START_RECORDING() {
    return action(Identifiers::start_recording, "Start Recording");
}
NotificationAction UNNotificationAction::OPEN_MEMORY() { return action(Identifiers::memory, "Open Meetings"); }

NotificationContent UNNotificationContent::startRecording() {
    std::optional<std::string> email;
    // Only the subject is read under the lock; its value is read after.
    auto subject = Profile::current().load();
    if (subject) {
        if (auto profile = subject->value()) email = profile->email;
    }
    auto c = content(UNNotificationCategory::Identifiers::start_recording, "Transcribing audio");
    c.subtitle = "Your meeting notes will be sent to " + email.value_or("your email") + " once complete";
    return c;
}

NotificationContent UNNotificationContent::detectedMeeting(MeetingPlatform platform) {
    auto c = content(UNNotificationCategory::Identifiers::detected_meeting, "Transcribe this meeting?");
    c.userInfo.insert("platform", QString::fromUtf8(platform.rawValue().data(),
                                                    static_cast<qsizetype>(platform.rawValue().size())));
    return c;
}

NotificationContent UNNotificationContent::savedTranscription() {
    return content(UNNotificationCategory::Identifiers::saved_transcription, "Your transcription was automatically saved!");
}

NotificationRequest UNNotificationRequest::startRecording(Trigger trigger) {
    return request(UNNotificationContent::startRecording(), std::move(trigger));
}
NotificationRequest UNNotificationRequest::detectedMeeting(Trigger trigger, MeetingPlatform platform) {
    return request(UNNotificationContent::detectedMeeting(platform), std::move(trigger));
}
NotificationRequest UNNotificationRequest::savedTranscription(Trigger trigger) {
    return request(UNNotificationContent::savedTranscription(), std::move(trigger));
}

UserNotificationCenter::UserNotificationCenter(std::shared_ptr<platform::UserNotifications> center)
    : notificationCenter(std::move(center)) {}

UserNotificationCenter& UserNotificationCenter::instance() {
    // Never released; the centre holds the delegate weakly.
    static const std::shared_ptr<UserNotificationCenter> shared = [] {
        std::shared_ptr<UserNotificationCenter> made(new UserNotificationCenter(platform::UserNotifications::shared()));
        made->notificationCenter->setDelegate(made);
        made->notificationCenter->setNotificationCategories({UNNotificationCategory::START_RECORDING(),
                                                             UNNotificationCategory::DETECTED_MEETING(),
                                                             UNNotificationCategory::SAVED_TRANSCRIPTION()});
        return made;
    }();
    return *shared;
}

void UserNotificationCenter::requestAuthorization(ErrorCallback callback) {
    auto& center = instance();
    center.notificationCenter->requestAuthorization(
        platform::authorizationOptionAlert,
        [callback = std::move(callback)](bool, std::optional<platform::NotificationError> error) {
            if (error && callback) callback(*error);
        });
}

void UserNotificationCenter::scheduleNotification(NotificationRequest request, ErrorCallback callback) {
    auto center = instance().notificationCenter;
    center->getNotificationSettings([center, request = std::move(request), callback = std::move(callback)](
                                        platform::NotificationSettings settings) mutable {
        const auto status = settings.authorizationStatus;
        if (status != NotificationAuthorizationStatus::authorized &&
            status != NotificationAuthorizationStatus::provisional) {
            Log::error("invalidNotifyStatus", [&] {
                return "notifications authorization status invalid: " + platform::rawValue(status);
            });
            return;
        }
        center->add(std::move(request), [callback = std::move(callback)](std::optional<platform::NotificationError> error) {
            if (error && callback) callback(*error);
        });
    });
}

void UserNotificationCenter::withdrawAll() {
    Log::debug("withdrawing every notification");
    instance().notificationCenter->removeAllNotifications();
}

void UserNotificationCenter::withdraw(std::vector<std::string> identifiers) {
    if (identifiers.empty()) return;
    Log::debug([&] { return "withdrawing " + std::to_string(identifiers.size()) + " notification(s)"; });
    instance().notificationCenter->removeNotifications(std::move(identifiers));
}

void UserNotificationCenter::didReceive(const platform::NotificationResponse& response,
                                        std::function<void()> completionHandler) {
    if (response.request.content.categoryIdentifier == UNNotificationCategory::rawValue(UNNotificationCategory::Identifiers::detected_meeting))
        notificationCenter->removeNotifications({response.request.identifier});
    const auto& identifier = response.actionIdentifier;
    const auto action = UNNotificationAction::fromRaw(identifier);
    const bool signedIn = AuthRepository::shared().authState.value().isSignedIn();
    if (action && *action != UNNotificationAction::Identifiers::cancel_recording && !signedIn) {
        // A notice that outlived its session (answered as the sign-out withdrew it).
        Log::warn("signedOutNotificationAction", [&] { return "ignored notification action " + identifier + " while signed out"; });
    } else if (!action) {
        // Also the click on the notification itself.
        Log::error("invalidActionIdentifier", [&] { return "received invalid action identifier: " + identifier; });
    } else if (*action == UNNotificationAction::Identifiers::cancel_recording) {
        VelmoraNotifications::post(VelmoraNotifications::discardRecording);
    } else if (*action == UNNotificationAction::Identifiers::start_recording) {
        const auto& userInfo = response.request.content.userInfo;
        auto entry = userInfo.constFind("platform");
        if (entry != userInfo.constEnd() && entry->typeId() == QMetaType::QString) {
            VelmoraNotifications::post(
                VelmoraNotifications::startTranscribe, nullptr,
                VelmoraNotifications::UserInfo{
                    {"metadata", JSON::makeDictionary({{"platform", JSON(entry->toString().toStdString())}})}});
        }
    } else {
        NSWorkspace::open("velmora://memory", platform::Bundle::identifier(), true);
    }
    if (completionHandler) completionHandler();
}

} // namespace velmora
