#include "Velmora/meetings/AudioMaestro.h"

#include "Velmora/app/PillNotification.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/UserNotificationCenter.h"
#include "Zudevoz/capture/Zudevoz.h"

namespace velmora::app {

namespace {

using StartType = RecordingSession::StartType;

JSON metadataOf(const Notification& notification) {
    const auto* metadata = notification.value<JSON>("metadata");
    return metadata ? *metadata : JSON();
}

std::string textOr(const JSON& metadata, std::string_view key) { return metadata[key].string().value_or("unknown"); }

std::string pretty(const JSON& metadata, std::string fallback) {
    return metadata.rawString(WritingOptions{.prettyPrinted = true}).value_or(std::move(fallback));
}

} // namespace

AudioMaestro::AudioMaestro() {
    setupObservers();
    (void)PillNotificationHandler::shared(); // the pills posted here need their observer
}

AudioMaestro::~AudioMaestro() {
    removeObservers();
    debounceTimer_.invalidate();
}

void AudioMaestro::removeObservers() {
    for (auto* token : {&enteredMeeting_, &leftMeeting_, &startRecorder_, &discardRecorder_, &microphoneOn_, &microphoneOff_}) {
        if (*token) VelmoraNotifications::remove(*token);
        token->reset();
    }
}

void AudioMaestro::setupObservers() {
    removeObservers();
    std::weak_ptr<AudioMaestro*> weak = self_;
    auto observe = [&](VelmoraNotifications::Case name, auto handler) {
        return VelmoraNotifications::observe(name, nullptr, &DispatchQueue::main(), [weak, handler](const Notification& n) {
            if (auto self = weak.lock()) handler(**self, n);
        });
    };
    enteredMeeting_ = observe(VelmoraNotifications::enterMeeting, [](AudioMaestro& m, const Notification& n) { m.onEnterMeeting(n); });
    leftMeeting_ = observe(VelmoraNotifications::leaveMeeting, [](AudioMaestro& m, const Notification& n) { m.onLeaveMeeting(n); });
    startRecorder_ = observe(VelmoraNotifications::startTranscribe, [](AudioMaestro& m, const Notification& n) { m.onStartTranscribe(n); });
    discardRecorder_ = observe(VelmoraNotifications::discardRecording, [](AudioMaestro& m, const Notification&) { m.onDiscardRecording(); });
    microphoneOn_ = observe(VelmoraNotifications::microphoneOn, [](AudioMaestro& m, const Notification& n) { m.onMicrophoneOn(n); });
    microphoneOff_ = observe(VelmoraNotifications::microphoneOff, [](AudioMaestro& m, const Notification& n) { m.onMicrophoneOff(n); });
}

std::optional<MeetingPlatform> AudioMaestro::getPlatform(const JSON& metadata) {
    if (auto app = metadata["app"].string()) return MeetingPlatform::with(*app);
    if (auto platform = metadata["platform"].string()) return MeetingPlatform::fromRaw(*platform);
    if (auto source = metadata["source"].string()) return MeetingPlatform::fromRaw(*source);
    return std::nullopt;
}

void AudioMaestro::onEnterMeeting(const Notification& notification) {
    const JSON metadata = metadataOf(notification);
    const auto platform = getPlatform(metadata);
    if (!platform) {
        Log::debug([&] {
            return "audio: user entered meeting on - getPlatform returned nil for app=" + textOr(metadata, "app") +
                   ", platform=" + textOr(metadata, "platform") + ", source=" + textOr(metadata, "source");
        });
        return;
    }
    const auto bundle = platform->bundleIdentifier();
    if (!bundle) {
        Log::debug([&] { return "audio: user entered meeting on - platform.bundleIdentifier retruned nil for " + pretty(metadata, "unknown"); });
        return;
    }
    const std::string bundleId(*bundle);
    if (zudevoz::Zudevoz::shared().paused()) {
        Log::debug([&] { return "audio: skipped auto transcribing " + bundleId + " - Velmora was paused"; });
        return;
    }
    Log::debug([&] { return "audio: user entered meeting on " + std::string(platform->rawValue()) + " on app " + bundleId; });
    auto& settings = SettingsManager::shared();
    const auto applications = settings.autoTranscribeApplications();
    const auto entry = applications.find(bundleId);
    if (entry != applications.end() && !entry->second) {
        auto offer = UNNotificationRequest::detectedMeeting(std::nullopt, *platform);
        offers_[std::string(platform->rawValue())].push_back(offer.identifier);
        UserNotificationCenter::scheduleNotification(std::move(offer),
                                                     [](const platform::NotificationError& error) {
                                                         Log::error("meetingDetectNotify", [&] {
                                                             return "failed to post meeting detected notification: " + error.localizedDescription;
                                                         });
                                                     });
        return;
    }
    if (entry == applications.end()) settings.setAutoTranscribe(bundleId, true);
    Log::debug("audio: user has auto recording turned on");
    AudioRecorderManager::shared().start(*platform, StartType::automatic);
    VelmoraNotifications::post(VelmoraNotifications::pillNotification, PillNotificationType::transcription(*platform, true));
}

void AudioMaestro::onLeaveMeeting(const Notification& notification) {
    const JSON metadata = metadataOf(notification);
    const auto platform = getPlatform(metadata);
    if (!platform) {
        auto text = pretty(metadata, "");
        std::erase(text, '\n');
        Log::debug([&] { return "leaveMeeting: Could not get platform from metadata: " + text; });
        return;
    }
    // The meeting's offers go with it: none may start a recording of an empty room.
    if (auto offered = offers_.extract(std::string(platform->rawValue()))) UserNotificationCenter::withdraw(std::move(offered.mapped()));
    auto& manager = AudioRecorderManager::shared();
    const auto session = manager.recordingSession.value();
    if (!session) {
        Log::debug("leaveMeeting: no recording session found");
        return;
    }
    if (session->platform.rawValue() != platform->rawValue()) {
        Log::error("meetingPlatformMismatch", [&] {
            return "audio: user left meeting on platform '" + std::string(platform->rawValue()) + "' while recording " + session->id +
                   " on platform '" + std::string(session->platform.rawValue()) + "'";
        });
        return;
    }
    Telemetry::record(telemetry::Command::meeting_velmora_left_meeting, {{telemetry::MDKeys::source, JSON(std::string(platform->rawValue()))}});
    Log::debug([&] {
        return "audio: user left meeting while recording " + session->id + " on platform '" + std::string(session->platform.rawValue()) + "'";
    });
    manager.enqueue();
    const auto bundle = platform->bundleIdentifier();
    if (!bundle) {
        Log::debug([&] { return "audio: user left meeting - platform.bundleIdentifier returned nil for " + std::string(platform->rawValue()); });
        return;
    }
    const auto applications = SettingsManager::shared().autoTranscribeApplications();
    if (auto entry = applications.find(std::string(*bundle)); entry != applications.end() && !entry->second) return;
    VelmoraNotifications::post(VelmoraNotifications::pillNotification, PillNotificationType::transcription(*platform, false));
}

void AudioMaestro::onStartTranscribe(const Notification& notification) {
    const auto platform = getPlatform(metadataOf(notification));
    if (!platform) return;
    // An answer that crossed the end of its meeting finds the offer withdrawn.
    if (!offers_.contains(std::string(platform->rawValue()))) {
        Log::warn("startTranscribeAfterMeeting", [&] {
            return "audio: ignored start transcribe on " + std::string(platform->rawValue()) + " - its meeting has ended";
        });
        return;
    }
    Log::debug([&] { return "audio: user click start transcribe through notification center on " + std::string(platform->rawValue()); });
    AudioRecorderManager::shared().start(*platform, StartType::manual);
}

std::vector<std::string> AudioMaestro::openOffers(MeetingPlatform platform) const {
    const auto it = offers_.find(std::string(platform.rawValue()));
    return it == offers_.end() ? std::vector<std::string>{} : it->second;
}

void AudioMaestro::onDiscardRecording() {
    Log::debug("audio: user clicked discarding recording");
    AudioRecorderManager::shared().discard();
}

void AudioMaestro::onMicrophoneOn(const Notification& notification) {
    const auto app = metadataOf(notification)["app"].string();
    if (!app) return;
    if (!lastBundleId_) {
        lastBundleId_ = *app;
        Log::debug([&] { return "Meeting is ON: " + *app; });
        VelmoraNotifications::post(VelmoraNotifications::enterMeeting, nullptr,
                                   VelmoraNotifications::UserInfo{{"metadata", JSON::makeDictionary({{"app", JSON(*app)}})}});
        return;
    }
    if (*lastBundleId_ == *app) debounceTimer_.invalidate();
}

void AudioMaestro::onMicrophoneOff(const Notification& notification) {
    if (!lastBundleId_) return;
    const auto app = metadataOf(notification)["app"].string();
    if (!app || *app != *lastBundleId_) return;
    std::weak_ptr<AudioMaestro*> weak = self_;
    debounceTimer_ = ClockTimer::scheduled(SECONDS_AFTER_MIC_OFF_END_MEETING, false, DispatchQueue::main(), [weak, app = *app] {
        if (auto self = weak.lock()) (*self)->endMeeting(app);
    });
}

void AudioMaestro::endMeeting(const std::string& app) {
    lastBundleId_.reset();
    Log::debug([&] { return "Meeting is OFF: " + app; });
    VelmoraNotifications::post(VelmoraNotifications::leaveMeeting, nullptr,
                               VelmoraNotifications::UserInfo{{"metadata", JSON::makeDictionary({{"app", JSON(app)}})}});
}

} // namespace velmora::app
