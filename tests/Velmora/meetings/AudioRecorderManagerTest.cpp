// The recorder manager: the permission checks in their order, one published
// session at a time, the start report and tutorial step, and stop, discard,
// enqueue and the over-limit callback.
#include "RecordingFixture.h"

#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedPermissionStore.h"
#include "Platform/sim/SimulatedUserLibrary.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::test;
using namespace velmora::app;
using app::AudioRecorderManager;
using app::RecordingSession;
using AudioError = AudioRecorderManager::AudioError;
using StartType = RecordingSession::StartType;
using platform::MicrophoneAuthorizationStatus;

namespace {

struct AudioRecorderManagerTest : RecordingFixture {
    AudioRecorderManager& manager = AudioRecorderManager::shared();
    std::vector<std::pair<MeetingPlatform, StartType>> made;
    std::shared_ptr<platform::sim::SimulatedPermissionStore> permissions = platform::sim::SimulatedPermissionStore::install();
    bool creationFails = false;

    void SetUp() override {
        RecordingFixture::SetUp();
        manager.setSessionFactoryForTesting([this](MeetingPlatform platform, StartType type, RecordingSession::OverLimit overLimit) {
            made.emplace_back(platform, type);
            if (creationFails) return std::shared_ptr<RecordingSession>();
            return makeFakeSession(folder.path(), platform, type, script, std::move(overLimit));
        });
        allow(true, true, true);
    }
    void TearDown() override {
        manager.setSessionFactoryForTesting({});
        DispatchQueue::main().async([this] {
            manager.recordingSession.send(nullptr);
            manager.error.send(std::nullopt);
        });
        drainMainQueue();
        platform::sim::SimulatedAudioSystem::shared().reset();
        platform::sim::SimulatedUserLibrary::current()->setSystemVersion(platform::sim::SimulatedUserLibrary::defaultVersion);
        PermissionsWatchdog::shared().requiredPermissions.send({});
        LearnVelmoraManager::shared().categories.send(LearnVelmoraManager::CategoriesState::idle());
        RecordingFixture::TearDown();
    }

    void allow(bool microphone, bool fullDisk, bool screen) {
        platform::sim::SimulatedAudioSystem::shared().setMicrophoneAuthorization(microphone ? MicrophoneAuthorizationStatus::authorized
                                                                                            : MicrophoneAuthorizationStatus::denied);
        permissions->set(platform::PrivacyService::fullDiskAccess,
                         fullDisk ? platform::AuthorizationStatus::authorized : platform::AuthorizationStatus::denied);
        // In the store too, so that the watchdog's own polls agree with the map.
        permissions->set(platform::PrivacyService::screenCapture,
                         screen ? platform::AuthorizationStatus::authorized : platform::AuthorizationStatus::notDetermined);
        PermissionMap map;
        if (screen) map[Permission::screenRecording] = true;
        settledWatchdog().requiredPermissions.send(map);
    }
    void settleManager() { settle(manager.queue()); }
    std::shared_ptr<RecordingSession> startAndSettle(MeetingPlatform platform = MeetingPlatform::zoom, StartType type = StartType::automatic) {
        manager.start(platform, type);
        settleManager();
        if (auto s = manager.recordingSession.value()) settle(s->queue());
        return manager.recordingSession.value();
    }
};

} // namespace

TEST_F(AudioRecorderManagerTest, TheFirstMissingPermissionEndsTheAttemptWithItsError) {
    auto library = platform::sim::SimulatedUserLibrary::current();
    const struct {
        const char* name;
        bool microphone, fullDisk, screen;
        int system;
        std::optional<AudioError> error;
        const char* key;
        bool opensScreenRecordingPane;
    } cases[] = {
        {"microphone first", false, false, false, 14, AudioError::microphonePermissionNotGranted, "microphonePermissionsNotGranted", false},
        {"then full disk access", true, false, false, 14, AudioError::fullDiskAccessNotGranted, "fullDiskAccessNotGrantedForRecording", false},
        {"then screen recording from 13", true, true, false, 13, AudioError::screenRecordingNotGranted,
         "screenRecordingNotGrantedForRecording", true},
        {"no screen recording needed on 12", true, true, false, 12, std::nullopt, nullptr, false},
        {"all granted", true, true, true, 14, std::nullopt, nullptr, false},
    };
    auto workspace = platform::sim::SimulatedWorkspace::current();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DispatchQueue::main().async([this] {
            manager.recordingSession.send(nullptr);
            manager.error.send(std::nullopt);
        });
        drainMainQueue();
        made.clear();
        allow(c.microphone, c.fullDisk, c.screen);
        library->setSystemVersion({c.system, 0, 0});
        const auto openedBefore = workspace->opened().size();
        auto session = startAndSettle();
        EXPECT_EQ(manager.error.value(), c.error);
        EXPECT_EQ(session != nullptr, !c.error);
        EXPECT_EQ(made.size(), c.error ? 0u : 1u);
        if (c.key) {
            EXPECT_TRUE(loggedContaining("<" + std::string(c.key) + "> audio: failed to start recording - "));
        }
        EXPECT_EQ(workspace->opened().size() > openedBefore, c.opensScreenRecordingPane);
    }
}

TEST_F(AudioRecorderManagerTest, GrantingTheMicrophonePromptRetriesTheSameStart) {
    auto& audio = platform::sim::SimulatedAudioSystem::shared();
    for (bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        audio.setMicrophoneAuthorization(MicrophoneAuthorizationStatus::notDetermined);
        audio.setAccessAnswer(granted);
        made.clear();
        std::vector<std::optional<AudioError>> errors;
        auto sub = manager.error.sink([&](const std::optional<AudioError>& e) { errors.push_back(e); });
        manager.start(MeetingPlatform::microsoft_teams2, StartType::manual);
        settleManager();
        ASSERT_GE(errors.size(), 2u);
        EXPECT_EQ(errors[1], AudioError::microphonePermissionNotGranted) << "the first attempt does not wait";
        // The answer comes on the audio system's thread, then a second attempt.
        drainMainQueue([&] { return !granted || manager.recordingSession.value() != nullptr; }, 5s);
        settleManager();
        if (granted) {
            EXPECT_EQ(manager.error.value(), std::nullopt);
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0], std::make_pair(MeetingPlatform(MeetingPlatform::microsoft_teams2), StartType::manual));
        } else {
            EXPECT_EQ(manager.error.value(), AudioError::microphonePermissionNotGranted);
            EXPECT_TRUE(made.empty());
        }
    }
}

TEST_F(AudioRecorderManagerTest, OneSessionAtATimeAndFailuresLeaveNothingPublished) {
    RecordedEvents events;
    auto first = startAndSettle(MeetingPlatform::zoom, StartType::automatic);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->state.value(), RecordingSession::State::started);
    drainMainQueue([&] { return !events.of(telemetry::Command::velmora_dot_audio_transcription_started).empty(); }, 5s);
    const auto started = events.of(telemetry::Command::velmora_dot_audio_transcription_started);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].second, (std::map<std::string, std::string>{{"modality", "auto_transcribe"}, {"source", "zoom"}, {"app", "Zoom"}}));

    // A second start while one is published creates nothing and changes no error.
    manager.start(MeetingPlatform::microsoft_teams2, StartType::manual);
    settleManager();
    EXPECT_EQ(manager.recordingSession.value(), first);
    EXPECT_EQ(made.size(), 1u);

    // Stop keeps it published; enqueue takes it away before its own work runs.
    manager.stop();
    settleManager();
    settle(first->queue());
    EXPECT_EQ(manager.recordingSession.value(), first);
    EXPECT_EQ(first->state.value(), RecordingSession::State::stopped);
    manager.onRecordingOverLimit("another-id");
    settleManager();
    EXPECT_EQ(manager.recordingSession.value(), first) << "another session's limit changes nothing";
    manager.enqueue();
    settleManager();
    EXPECT_EQ(manager.recordingSession.value(), nullptr);
    EXPECT_TRUE(loggedContaining("audio: recording " + first->id + " enqueuing"));
    settle(first->queue());
    settle(first->queue()); // too short: it throws itself away
    const int discards = script->discards.load();

    // Nothing published: stop, discard and enqueue do nothing.
    const auto lines = loggedMessages().size();
    manager.stop();
    manager.discard();
    manager.enqueue();
    settleManager();
    EXPECT_EQ(loggedMessages().size(), lines);

    // A session that cannot be made, or whose start throws, is never published.
    creationFails = true;
    startAndSettle();
    EXPECT_EQ(manager.error.value(), AudioError::unknownError);
    EXPECT_TRUE(wasLogged("failedToCreateRecordingSesssion", "audio: failed to create a recording session"));
    EXPECT_EQ(manager.recordingSession.value(), nullptr);

    // A later success leaves the old error in place; discard unpublishes and throws away.
    creationFails = false;
    auto second = startAndSettle(MeetingPlatform::zoom, StartType::manual);
    ASSERT_TRUE(second);
    EXPECT_EQ(manager.error.value(), AudioError::unknownError);
    manager.discard();
    settleManager();
    settle(second->queue());
    EXPECT_EQ(manager.recordingSession.value(), nullptr);
    EXPECT_EQ(script->discards.load(), discards + 1);
}

TEST_F(AudioRecorderManagerTest, TheSessionsLimitUnpublishesItAndItEnqueuesItself) {
    auto session = startAndSettle();
    ASSERT_TRUE(session);
    drainMainQueue();
    advance(7200);
    settle(session->queue());
    settleManager();
    EXPECT_EQ(manager.recordingSession.value(), nullptr);
    EXPECT_TRUE(wasLogged(std::nullopt, "audio: on recording over limit fired"));
    settle(session->queue());
    EXPECT_EQ(session->state.value(), RecordingSession::State::stopped);
}

TEST_F(AudioRecorderManagerTest, AStartMarksItsTutorialStepOnlyWhileTheListIsLoadedAndTheStepOpen) {
    auto& tutorials = LearnVelmoraManager::shared();
    auto tutorial = [](const std::string& id, bool completed) {
        return std::make_shared<LearnVelmoraTutorial>(id, *LearnVelmoraTutorial::nameFromTutorialId(id), "t", "d", std::nullopt, completed);
    };
    auto list = [&](bool m1Completed) {
        return LearnVelmoraManager::CategoriesState::success(
            {std::make_shared<LearnVelmoraCategory>("Meetings", std::nullopt, LearnVelmoraCategory::Name::fromType("Meetings"), QUrl(),
                                                    std::vector<std::shared_ptr<LearnVelmoraTutorial>>{tutorial("M1", m1Completed),
                                                                                                       tutorial("M4", false)})});
    };
    const struct {
        const char* name;
        std::optional<bool> m1Completed; // none: the list is not loaded
        StartType type;
        std::optional<std::string> marked;
    } cases[] = {
        {"not loaded", std::nullopt, StartType::automatic, std::nullopt},
        {"automatic, open", false, StartType::automatic, std::string("M1")},
        {"automatic, done", true, StartType::automatic, std::nullopt},
        {"manual, open", false, StartType::manual, std::string("M4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tutorials.categories.send(c.m1Completed ? list(*c.m1Completed) : LearnVelmoraManager::CategoriesState::idle());
        tutorials.completionState.send(std::nullopt);
        auto session = startAndSettle(MeetingPlatform::zoom, c.type);
        ASSERT_TRUE(session);
        drainMainQueue();
        const auto state = tutorials.completionState.value();
        EXPECT_EQ(state ? std::optional<std::string>(state->tutorialId) : std::nullopt, c.marked);
        manager.discard();
        settleManager();
        settle(session->queue());
    }
}
