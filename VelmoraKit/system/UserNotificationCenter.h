#pragma once
// The notifications shown to the user about meetings and recordings: their
// categories and action buttons, their wording, the permission request, the
// scheduling with its permission check, and the user's answers, which become
// in-process notifications (`discardRecording`, `startTranscribe`) or open
// the application's meetings.
//
//   UserNotificationCenter::requestAuthorization([](const auto& error) { ... });
//   UserNotificationCenter::scheduleNotification(
//       UNNotificationRequest::detectedMeeting(std::nullopt, Meeting::Platform::zoom),
//       [](const auto& error) { ... });
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UserNotifications.h"
#include "VelmoraKit/domain/MeetingPlatform.h"

namespace velmora {

class UNNotificationCategory {
public:
    UNNotificationCategory() = delete;

    enum class Identifiers { start_recording, detected_meeting, saved_transcription };
    static std::string_view rawValue(Identifiers identifier);
    // Exact text only ("STARTING_RECORDING", ...); anything else gives nothing.
    static std::optional<Identifiers> fromRaw(std::string_view text);

    // Each call builds a new category holding its one action.
    static platform::NotificationCategory START_RECORDING();
    static platform::NotificationCategory DETECTED_MEETING();
    static platform::NotificationCategory SAVED_TRANSCRIPTION();
};

class UNNotificationAction {
public:
    UNNotificationAction() = delete;

    enum class Identifiers { cancel_recording, start_recording, memory };
    static std::string_view rawValue(Identifiers identifier);
    static std::optional<Identifiers> fromRaw(std::string_view text);

    // Each call builds a new action without options.
    static platform::NotificationAction CANCEL_RECORDING_START();
    static platform::NotificationAction START_RECORDING();
    static platform::NotificationAction OPEN_MEMORY();
};

// Silent contents: only the category, title, subtitle and user information are set.
class UNNotificationContent {
public:
    UNNotificationContent() = delete;

    // The subtitle names the signed-in user's e-mail address, or "your email".
    static platform::NotificationContent startRecording();
    // "platform" in the user information holds the platform's raw value.
    static platform::NotificationContent detectedMeeting(MeetingPlatform platform);
    static platform::NotificationContent savedTranscription();
};

// Each request has a fresh random identifier, so none replaces an earlier one.
class UNNotificationRequest {
public:
    UNNotificationRequest() = delete;

    using Trigger = std::optional<platform::NotificationTrigger>; // absent: at once

    static platform::NotificationRequest startRecording(Trigger trigger);
    static platform::NotificationRequest detectedMeeting(Trigger trigger, MeetingPlatform platform);
    static platform::NotificationRequest savedTranscription(Trigger trigger);
};

class UserNotificationCenter final : public platform::UserNotificationsDelegate {
public:
    // Called only when the desktop reports an error; nothing is reported on success.
    using ErrorCallback = std::function<void(const platform::NotificationError& error)>;

    // Asks for permission to show alerts. Creates the single instance first,
    // which registers the categories and receives the user's answers.
    static void requestAuthorization(ErrorCallback callback);
    // Adds the request when the user's settings allow notifications; otherwise
    // logs an error and drops it without calling back.
    static void scheduleNotification(platform::NotificationRequest request, ErrorCallback callback);

    // Withdraws every notification shown or waiting: at sign-out, none may
    // outlive the session it was posted in.
    static void withdrawAll();
    // Withdraws the notifications with these request identifiers, shown or waiting.
    static void withdraw(std::vector<std::string> identifiers);

    // The user's answer to a notification; `completionHandler` runs once, always.
    // Starting a recording and opening the meetings act only for a signed-in user.
    // An answered meeting offer is withdrawn: it cannot be answered twice.
    void didReceive(const platform::NotificationResponse& response, std::function<void()> completionHandler) override;

    // The process's notification centre, taken at construction.
    const std::shared_ptr<platform::UserNotifications> notificationCenter;

private:
    explicit UserNotificationCenter(std::shared_ptr<platform::UserNotifications> center);
    static UserNotificationCenter& instance();
};

} // namespace velmora
