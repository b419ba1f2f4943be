#pragma once
// Recording tests: a recorder whose start, stop and discard a test decides
// (stop writes a small file at the destination, discard deletes it), and a
// session made with it in a folder of the test's own.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedPermissionStore.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/meetings/RecordingSession.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace velmora::test {

struct FakeRecorderScript {
    std::optional<std::string> startError;
    std::optional<std::string> stopError;
    // What stop leaves at the destination; none: nothing.
    std::optional<std::string> written = std::string("ADTS");
    std::atomic<int> starts{0}, stops{0}, discards{0};
    // Set by the session: the recorder stopping on its own (a full disk, say).
    std::function<void(const audio::Error&)> interrupt;
};

class FakeRecorder final : public app::RecordingSessionProtocol {
public:
    FakeRecorder(std::filesystem::path destination, std::shared_ptr<FakeRecorderScript> script)
        : destination_(std::move(destination)), script_(std::move(script)) {}

    std::expected<void, audio::Error> start() override {
        ++script_->starts;
        if (script_->startError) return std::unexpected(audio::Error::runtimeError(*script_->startError));
        return {};
    }
    std::expected<void, audio::Error> stop() override {
        ++script_->stops;
        if (script_->written) std::ofstream(destination_) << *script_->written;
        if (script_->stopError) return std::unexpected(audio::Error::runtimeError(*script_->stopError));
        return {};
    }
    void setOnInterrupted(std::function<void(const audio::Error&)> onInterrupted) override {
        script_->interrupt = std::move(onInterrupted);
    }
    std::expected<void, audio::Error> discard() override {
        ++script_->discards;
        std::error_code ec;
        std::filesystem::remove(destination_, ec);
        return {};
    }

private:
    std::filesystem::path destination_;
    std::shared_ptr<FakeRecorderScript> script_;
};

inline app::RecordingSession::RecorderFactory fakeRecorders(std::shared_ptr<FakeRecorderScript> script) {
    return [script](const std::filesystem::path& destination, const std::optional<std::string>&) {
        return std::make_unique<FakeRecorder>(destination, script);
    };
}

// A session with a fake recorder, writing into `folder`.
inline std::shared_ptr<app::RecordingSession> makeFakeSession(const std::filesystem::path& folder,
                                                             MeetingPlatform platform = MeetingPlatform::zoom,
                                                             app::RecordingSession::StartType type = app::RecordingSession::StartType::manual,
                                                             std::shared_ptr<FakeRecorderScript> script = std::make_shared<FakeRecorderScript>(),
                                                             app::RecordingSession::OverLimit overLimit = {}) {
    return app::RecordingSession::create(platform, type, std::move(overLimit), fakeRecorders(std::move(script)), folder);
}

// The watchdog once its first full check has published. That check may wait
// for a child process, and would otherwise publish its answers over a map a
// test sent meanwhile. Its later polls test the test's own keys; they agree
// with the map when the grants are made in the simulated stores too.
inline app::PermissionsWatchdog& settledWatchdog() {
    auto& watchdog = app::PermissionsWatchdog::shared();
    watchdog.updatePermissions(); // runs after the first check, on its queue
    return watchdog;
}

// While it lives, the recorder manager may start recordings (microphone, full
// disk access and screen recording granted) and makes them with fake
// recorders in a folder of its own. At its end the recording in progress is
// thrown away and the permissions and the manager are as before.
struct RecordingAllowed {
    TempDir folder;
    std::shared_ptr<FakeRecorderScript> script = std::make_shared<FakeRecorderScript>();
    std::vector<std::pair<MeetingPlatform, app::RecordingSession::StartType>> made;

    RecordingAllowed() {
        platform::sim::SimulatedAudioSystem::shared().setMicrophoneAuthorization(platform::MicrophoneAuthorizationStatus::authorized);
        platform::sim::SimulatedPermissionStore::current()->set(platform::PrivacyService::fullDiskAccess,
                                                                platform::AuthorizationStatus::authorized);
        // Granted in the store too: the watchdog's own checks, which may come
        // at any time (its first one waits for a child process), then agree.
        platform::sim::SimulatedPermissionStore::current()->set(platform::PrivacyService::screenCapture,
                                                                platform::AuthorizationStatus::authorized);
        settledWatchdog().requiredPermissions.send({{app::Permission::screenRecording, true}});
        app::AudioRecorderManager::shared().setSessionFactoryForTesting(
            [this](MeetingPlatform p, app::RecordingSession::StartType type, app::RecordingSession::OverLimit overLimit) {
                made.emplace_back(p, type);
                return makeFakeSession(folder.path(), p, type, script, std::move(overLimit));
            });
    }
    ~RecordingAllowed() {
        auto& manager = app::AudioRecorderManager::shared();
        manager.discard();
        drainMainQueue([&] { return manager.recordingSession.value() == nullptr; });
        manager.setSessionFactoryForTesting({});
        app::PermissionsWatchdog::shared().requiredPermissions.send({});
        platform::sim::SimulatedAudioSystem::shared().setMicrophoneAuthorization(platform::MicrophoneAuthorizationStatus::notDetermined);
    }
    // Until the manager has done what it was asked so far (main thread).
    static void settle() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        app::AudioRecorderManager::shared().queue().async([done] { done->store(true); });
        drainMainQueue([&] { return done->load(); });
    }
};

// A meeting's sound on the simulated desktop: Zoom playing a 300 Hz tone and
// the laptop's microphone, hearing 600 Hz, the default input; the changes
// delivered before a recorder starts.
inline void zoomAndTheLaptopsMicrophone(platform::sim::SimulatedAudioSystem& sim) {
    using platform::sim::SimulatedSignal;
    sim.setApplications({{{"us.zoom.xos", 4242, "zoom.us"}, SimulatedSignal::tone(300, 0.2), false}});
    platform::sim::SimulatedAudioDeviceProfile mic;
    mic.uid = "BuiltInMicrophoneDevice";
    mic.name = "MacBook Pro Microphone";
    mic.signal = SimulatedSignal::tone(600, 0.2);
    sim.plug(mic);
    sim.setDefaultInput(mic.uid);
    sim.waitForNotifications();
}

} // namespace velmora::test
