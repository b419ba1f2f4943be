#include "Velmora/meetings/AudioRecorderManager.h"

#include "Platform/AudioDevices.h"
#include "Platform/UserLibrary.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/permissions/PermissionsChecker.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace {

using StartType = RecordingSession::StartType;

std::string platformText(MeetingPlatform platform) { return std::string(platform.rawValue()); }

} // namespace

std::string_view AudioRecorderManager::caseName(AudioError error) {
    switch (error) {
    case AudioError::microphonePermissionNotGranted: return "microphonePermissionNotGranted";
    case AudioError::fullDiskAccessNotGranted: return "fullDiskAccessNotGranted";
    case AudioError::screenRecordingNotGranted: return "screenRecordingNotGranted";
    case AudioError::unknownError: return "unknownError";
    }
    return "unknownError";
}

AudioRecorderManager::AudioRecorderManager() : queue_(".AudioRecorderManager") {
    // A running recording counts as the user's activity.
    Activity::setRecordingProbe([] { return shared().recordingSession.value() != nullptr; });
}

AudioRecorderManager& AudioRecorderManager::shared() {
    static AudioRecorderManager* manager = new AudioRecorderManager(); // lives as long as the process
    return *manager;
}

void AudioRecorderManager::setSessionFactoryForTesting(SessionFactory factory) {
    queue_.sync([&] { factory_ = std::move(factory); });
}

void AudioRecorderManager::waitUntilIdle() { queue_.sync([] {}); }

void AudioRecorderManager::start(MeetingPlatform platform, StartType startType) {
    Log::debug([&] {
        return "audio: recording on '" + platformText(platform) + "', '" + std::string(RecordingSession::caseName(startType)) +
               "' start attempted";
    });
    queue_.asyncBarrier([this, platform, startType] { startWork(platform, startType); });
}

void AudioRecorderManager::fail(AudioError failure) {
    DispatchQueue::main().sync([&] { error.send(failure); });
}

void AudioRecorderManager::publish(std::shared_ptr<RecordingSession> session) {
    DispatchQueue::main().sync([&] {
        if (session) interruption.send(std::nullopt);
        recordingSession.send(std::move(session));
    });
}

void AudioRecorderManager::startWork(MeetingPlatform platform, StartType startType) {
    if (recordingSession.value()) return;
    Log::debug([&] { return "audio: recording on " + platformText(platform) + " starting"; });

    auto microphone = platform::MicrophoneAuthorization::shared();
    const auto status = microphone->status();
    if (status != platform::MicrophoneAuthorizationStatus::authorized) {
        fail(AudioError::microphonePermissionNotGranted);
        Log::error("microphonePermissionsNotGranted", "audio: failed to start recording - microphone permissions not granted");
        // Asked once the error is published, so a quick grant clears it and never the other way round.
        if (status == platform::MicrophoneAuthorizationStatus::notDetermined) {
            microphone->requestAccess([this, platform, startType](bool granted) {
                if (!granted) return;
                DispatchQueue::main().async([this] { error.send(std::nullopt); });
                start(platform, startType);
            });
        }
        return;
    }
    if (!PermissionsChecker::isFullDiskAccessGranted()) {
        fail(AudioError::fullDiskAccessNotGranted);
        Log::error("fullDiskAccessNotGrantedForRecording", "audio: failed to start recording - full disk access not granted");
        return;
    }
    if (platform::UserLibrary::shared()->isSystemAtLeast(13)) {
        const auto permissions = PermissionsWatchdog::shared().requiredPermissions.value();
        const auto entry = permissions.find(Permission::screenRecording);
        if (entry == permissions.end() || !entry->second) {
            fail(AudioError::screenRecordingNotGranted);
            Log::error("screenRecordingNotGrantedForRecording", "audio: failed to start recording - screen recording not granted");
            PermissionsChecker::openSystemSettings(Permission::screenRecording);
            return;
        }
    }

    Log::debug("audio: creating recording session");
    auto overLimit = [this](const std::string& id) { onRecordingOverLimit(id); };
    auto session = factory_ ? factory_(platform, startType, overLimit) : RecordingSession::create(platform, startType, overLimit);
    if (!session) {
        fail(AudioError::unknownError);
        Log::error("failedToCreateRecordingSesssion", "audio: failed to create a recording session");
        return;
    }
    Log::debug("audio: created recording session");
    Log::debug("audio: starting recording session");
    if (auto started = session->start(); !started) {
        Log::debug("audio: failing recording session start");
        fail(AudioError::unknownError);
        Log::error("failStartSession", [&] { return "audio: failed to start audio recording session: " + started.error().printed(); });
        return;
    }
    Log::debug("audio: started recording session");
    Telemetry::record(telemetry::Command::velmora_dot_audio_transcription_started,
                      {{telemetry::MDKeys::modality, JSON(startType == StartType::automatic ? "auto_transcribe" : "manual")},
                       {telemetry::MDKeys::source, JSON(platformText(platform))},
                       {telemetry::MDKeys::app, JSON(std::string(platform.fullName()))}});
    Log::debug("audio: setting recording session");
    publish(session);
    Log::debug("audio: set recording session");
    markTutorialStep(startType);
}

void AudioRecorderManager::markTutorialStep(StartType startType) {
    const std::string step = startType == StartType::manual ? "M4" : "M1";
    // The checklist belongs to the main queue; nobody waits for this.
    DispatchQueue::main().async([step] {
        auto& tutorials = LearnVelmoraManager::shared();
        const auto state = tutorials.categories.value();
        const auto* loaded = state.get<LearnVelmoraManager::CategoriesState::Success>();
        if (!loaded) return;
        for (const auto& category : loaded->value) {
            for (const auto& tutorial : category->tutorials) {
                if (tutorial->id != step) continue;
                if (!tutorial->completed) tutorials.markTutorialCompleted(step);
                return;
            }
        }
        tutorials.markTutorialCompleted(step);
    });
}

void AudioRecorderManager::stop() {
    queue_.asyncBarrier([this] {
        auto session = recordingSession.value();
        if (!session) return;
        Log::debug("audio: recording stopping");
        if (auto stopped = session->stop(); !stopped) {
            Log::error("failStopRecording", [&] { return "audio: failed to stop recording: " + stopped.error().printed(); });
        }
    });
}

void AudioRecorderManager::discard() {
    queue_.asyncBarrier([this] {
        auto session = recordingSession.value();
        if (!session) return;
        publish(nullptr);
        Log::debug("audio: recording discarding");
        if (auto discarded = session->discard(); !discarded) Log::error(std::nullopt, discarded.error().printed());
    });
}

void AudioRecorderManager::discardAndWait() {
    std::shared_ptr<RecordingSession> session;
    queue_.sync([&] { session = recordingSession.value(); });
    discard();
    waitUntilIdle();
    if (session) session->queue().sync([] {});
    // Its journal gone too, or the next start would take the recording for one a crash cut off.
    RecordingJournal::waitUntilWritten();
}

void AudioRecorderManager::enqueue() {
    queue_.asyncBarrier([this] {
        auto session = recordingSession.value();
        if (!session) return;
        publish(nullptr);
        Log::debug([&] { return "audio: recording " + session->id + " enqueuing"; });
        if (auto enqueued = session->enqueue(); !enqueued) {
            Log::error("failEnqueueRecording", [&] {
                return "audio: failed to enqueue recording " + session->id + ": " + enqueued.error().printed();
            });
        }
    });
}

void AudioRecorderManager::onRecordingOverLimit(const std::string& id) {
    Log::debug("audio: on recording over limit fired");
    queue_.asyncBarrier([this, id] {
        DispatchQueue::main().sync([&] {
            auto session = recordingSession.value();
            if (!session || session->id != id) return;
            // The card tells why the recording it showed has gone.
            if (const auto why = session->interruption.value()) interruption.send(why);
            recordingSession.send(nullptr);
        });
    });
}

} // namespace velmora::app
