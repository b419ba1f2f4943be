#include "Velmora/app/PillNotification.h"

#include "Velmora/app/ShortcutText.h"

#include <QString>

#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/AppKitHelpers.h"

namespace velmora::app {

std::string telemetryApplicationName(const std::string& bundleIdentifier) {
    const auto bundle = Bundle::init(bundleIdentifier);
    const auto name = bundle ? bundle->name() : std::nullopt;
    return name.value_or("the application");
}

namespace {

// First letter of every word upper case, the rest lower case.
std::string capitalized(const std::string& text) {
    QString result = QString::fromStdString(text).toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isLetterOrNumber()) {
            if (wordStart) c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result.toStdString();
}

} // namespace

std::optional<std::string> PillNotificationType::bundleIdentifier() const {
    if (const auto* h = std::get_if<Highlighter>(&value)) return h->bundleIdentifier;
    if (const auto* s = std::get_if<Summarize>(&value)) return s->bundleIdentifier;
    return std::nullopt;
}

std::string PillNotificationType::title() const {
    if (const auto* t = std::get_if<Transcription>(&value)) {
        return std::string(t->platform.fullName()) + " Transcription " + (t->started ? "Started" : "Ended");
    }
    if (std::holds_alternative<Highlighter>(value)) return "Open AI Highlighter";
    return "AI Summarize This " + capitalized(std::get<Summarize>(value).contentType);
}

std::string_view PillNotificationType::shortcutName() const {
    return std::holds_alternative<Summarize>(value) ? "openVelmoraTLDR" : "openVelmoraAnywhere";
}

std::optional<std::string> PillNotificationType::shortcutText() const { return storedShortcutText(shortcutName()); }

void PillNotificationType::recordTelemetry(Telemetry::Command command) const {
    std::string source;
    std::string bundleIdentifier;
    if (const auto* h = std::get_if<Highlighter>(&value)) {
        source = rawValue(Telemetry::MDValues::highlighter);
        bundleIdentifier = h->bundleIdentifier;
    } else if (const auto* s = std::get_if<Summarize>(&value)) {
        source = rawValue(Telemetry::MDValues::summarize);
        bundleIdentifier = s->bundleIdentifier;
    } else {
        return; // recording notices are not counted
    }
    Telemetry::record(command, {{Telemetry::MDKeys::source, JSON(source)},
                                {Telemetry::MDKeys::app, JSON(telemetryApplicationName(bundleIdentifier))}});
}

} // namespace velmora::app

std::size_t std::hash<velmora::app::PillNotificationType>::operator()(
    const velmora::app::PillNotificationType& type) const noexcept {
    using T = velmora::app::PillNotificationType;
    std::size_t h = type.value.index();
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    std::visit([&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, T::Transcription>) {
            mix(std::hash<std::string_view>{}(v.platform.rawValue()));
            mix(v.started ? 1 : 0);
        } else if constexpr (std::is_same_v<V, T::Highlighter>) {
            mix(std::hash<std::string>{}(v.bundleIdentifier));
        } else {
            mix(std::hash<std::string>{}(v.bundleIdentifier));
            mix(std::hash<std::string>{}(v.contentType));
        }
    }, type.value);
    return h;
}

namespace velmora::app {

PillNotificationHandler& PillNotificationHandler::shared() {
    // Never released: notices may arrive until the process ends.
    static auto* handler = new std::shared_ptr<PillNotificationHandler>(make());
    return **handler;
}

std::shared_ptr<PillNotificationHandler> PillNotificationHandler::make() {
    std::shared_ptr<PillNotificationHandler> handler(new PillNotificationHandler());
    handler->listen();
    return handler;
}

PillNotificationHandler::~PillNotificationHandler() {
    if (pillNotificationObserver_) VelmoraNotifications::remove(pillNotificationObserver_);
}

void PillNotificationHandler::listen() {
    std::weak_ptr<PillNotificationHandler> self = weak_from_this();
    pillNotificationObserver_ = VelmoraNotifications::observe(
        VelmoraNotifications::pillNotification, nullptr, &DispatchQueue::main(), [self](const Notification& n) {
            if (auto handler = self.lock()) handler->show(n);
        });
}

void PillNotificationHandler::show(const Notification& notification) {
    const auto* notice = std::any_cast<PillNotificationType>(&notification.object);
    if (!notice) return;
    const QDateTime now = clockNow();
    // Only notices shown within the last four hours can be repeats.
    std::erase_if(lastDisplayed_, [&](const auto& entry) {
        return entry.second.msecsTo(now) >= qint64(repeatInterval * 1000);
    });
    if (const auto last = lastDisplayed_.find(*notice); last != lastDisplayed_.end() && !notice->isTranscription()) {
        if (last->second.msecsTo(now) < qint64(repeatInterval * 1000)) return;
    }
    publish(*notice);
    lastDisplayed_[*notice] = now;
    notice->recordTelemetry(Telemetry::Command::velmora_dot_notification_appeared);
    // A new notice gets the full five seconds.
    pillNotificationTimer_ = ClockTimer::scheduled(std::chrono::duration<double>(hideDelay).count(), false, DispatchQueue::main(),
                                                   [self = weak_from_this()] {
                                                       if (auto handler = self.lock()) handler->hideActiveNotification();
                                                   });
}

void PillNotificationHandler::publish(std::optional<PillNotificationType> notice) {
    Activity::animateOnMain([self = weak_from_this(), notice = std::move(notice)] {
        if (auto handler = self.lock()) handler->activeNotification.send(notice);
    });
}

void PillNotificationHandler::hideActiveNotification() {
    publish(std::nullopt);
    pillNotificationTimer_.invalidate();
}

} // namespace velmora::app
