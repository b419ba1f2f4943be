#pragma once
// The short notices shown beside the dot: what they announce, and the one
// handler that receives them from anywhere in the process, drops repeats
// within four hours and hides the shown notice after five seconds.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <QDateTime>

#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {

// The name usage events give an application: its bundle's name, else "the application".
std::string telemetryApplicationName(const std::string& bundleIdentifier);

struct PillNotificationType {
    struct Transcription {
        MeetingPlatform platform;
        bool started;
        bool operator==(const Transcription&) const = default;
    };
    struct Highlighter {
        std::string bundleIdentifier;
        bool operator==(const Highlighter&) const = default;
    };
    struct Summarize {
        std::string bundleIdentifier;
        std::string contentType;
        bool operator==(const Summarize&) const = default;
    };
    std::variant<Transcription, Highlighter, Summarize> value;

    static PillNotificationType transcription(MeetingPlatform platform, bool started) { return {Transcription{platform, started}}; }
    static PillNotificationType highlighter(std::string bundleIdentifier) { return {Highlighter{std::move(bundleIdentifier)}}; }
    static PillNotificationType summarize(std::string bundleIdentifier, std::string contentType) {
        return {Summarize{std::move(bundleIdentifier), std::move(contentType)}};
    }
    bool isTranscription() const { return std::holds_alternative<Transcription>(value); }
    bool operator==(const PillNotificationType&) const = default;

    // The application the notice is about; none for a recording notice.
    std::optional<std::string> bundleIdentifier() const;
    // The pill's text, "Zoom Transcription Started" or "AI Summarize This Article".
    std::string title() const;
    // The global shortcut the pill advertises: "openVelmoraTLDR" for a summary, else "openVelmoraAnywhere".
    std::string_view shortcutName() const;
    // The text of the shortcut stored under that name; none when none is stored.
    std::optional<std::string> shortcutText() const;

    // One usage event about this notice; none for a recording notice.
    void recordTelemetry(Telemetry::Command command) const;
    // The user clicked the pill.
    void recordClicked() const { recordTelemetry(Telemetry::Command::velmora_dot_notification_clicked); }
};

} // namespace velmora::app

template <> struct std::hash<velmora::app::PillNotificationType> {
    std::size_t operator()(const velmora::app::PillNotificationType& type) const noexcept;
};

namespace velmora::app {

class PillNotificationHandler : public std::enable_shared_from_this<PillNotificationHandler> {
public:
    // Made on first use, from any thread; it listens for the whole run.
    static PillNotificationHandler& shared();
    // Tests: a handler of their own. Its repeats and its hiding run on the platform clock.
    static std::shared_ptr<PillNotificationHandler> make();
    ~PillNotificationHandler();

    static constexpr double repeatInterval = 14400; // seconds
    static constexpr std::chrono::milliseconds hideDelay{5000};

    CurrentValueSubject<std::optional<PillNotificationType>> activeNotification{std::nullopt};

    // Main thread: shows the notice of a `pillNotification`, unless it repeats one shown lately.
    void show(const Notification& notification);
    // Main thread: the end of the five seconds.
    void hideActiveNotification();
    // Main thread: a hide is pending (a notice is shown).
    bool hidePending() const { return pillNotificationTimer_.isValid(); }
    // When each notice was last shown; notices older than four hours are forgotten.
    const std::unordered_map<PillNotificationType, QDateTime>& lastDisplayed() const { return lastDisplayed_; }

private:
    PillNotificationHandler() = default;
    void listen();
    void publish(std::optional<PillNotificationType> notice);

    VelmoraNotifications::ObserverToken pillNotificationObserver_;
    ClockTimer pillNotificationTimer_;
    std::unordered_map<PillNotificationType, QDateTime> lastDisplayed_;
};

} // namespace velmora::app
