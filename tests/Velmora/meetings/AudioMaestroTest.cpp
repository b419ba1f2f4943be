// The audio coordinator: meetings recorded at once or offered, the platform
// read from the notice, leaving a meeting, the microphone's three seconds,
// the notification actions, and a released coordinator that starts nothing.
#include "RecordingFixture.h"

#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedPermissionStore.h"
#include "Platform/sim/SimulatedUserNotifications.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "Velmora/app/PillNotification.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/meetings/AudioMaestro.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "VelmoraKit/system/UserNotificationCenter.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using namespace velmora::app;
using StartType = RecordingSession::StartType;

namespace {

VelmoraNotifications::UserInfo metadata(std::initializer_list<std::pair<std::string_view, JSON>> members) {
    return {{"metadata", JSON::makeDictionary(members)}};
}

struct AudioMaestroTest : RecordingFixture {
    AudioRecorderManager& manager = AudioRecorderManager::shared();
    std::vector<std::pair<std::string, StartType>> made; // platform raw value, start type
    std::vector<PillNotificationType> pills;
    VelmoraNotifications::ObserverToken pillObserver;
    std::shared_ptr<platform::sim::SimulatedUserNotifications> shown;
    std::unique_ptr<AudioMaestro> maestro;

    void SetUp() override {
        RecordingFixture::SetUp();
        shown = simulatedNotifications();
        shown->setAuthorizationStatus(platform::NotificationAuthorizationStatus::authorized);
        UserNotificationCenter::requestAuthorization({});
        platform::sim::SimulatedAudioSystem::shared().setMicrophoneAuthorization(platform::MicrophoneAuthorizationStatus::authorized);
        auto store = platform::sim::SimulatedPermissionStore::install();
        store->set(platform::PrivacyService::fullDiskAccess, platform::AuthorizationStatus::authorized);
        // In the store too, so that the watchdog's own polls agree with the map.
        store->set(platform::PrivacyService::screenCapture, platform::AuthorizationStatus::authorized);
        settledWatchdog().requiredPermissions.send({{Permission::screenRecording, true}});
        manager.setSessionFactoryForTesting([this](MeetingPlatform platform, StartType type, RecordingSession::OverLimit overLimit) {
            made.emplace_back(std::string(platform.rawValue()), type);
            return makeFakeSession(folder.path(), platform, type, script, std::move(overLimit));
        });
        pillObserver = VelmoraNotifications::observe(VelmoraNotifications::pillNotification, [this](const Notification& n) {
            if (auto* p = std::any_cast<PillNotificationType>(&n.object)) pills.push_back(*p);
        });
        maestro = std::make_unique<AudioMaestro>();
    }
    void TearDown() override {
        maestro.reset();
        VelmoraNotifications::remove(pillObserver);
        manager.setSessionFactoryForTesting({});
        if (auto s = manager.recordingSession.value()) {
            manager.discard();
            settle(manager.queue());
            settle(s->queue());
        }
        zudevoz::Zudevoz::shared().setPaused(false);
        platform::sim::SimulatedAudioSystem::shared().reset();
        PermissionsWatchdog::shared().requiredPermissions.send({});
        RecordingFixture::TearDown();
    }

    // Posts, then lets the coordinator and the manager finish.
    void post(VelmoraNotifications::Case name, std::optional<VelmoraNotifications::UserInfo> info = std::nullopt) {
        VelmoraNotifications::post(name, nullptr, std::move(info));
        drainMainQueue();
        settle(manager.queue());
        if (auto s = manager.recordingSession.value()) settle(s->queue());
        drainMainQueue();
    }
    std::vector<std::string> notificationTitles() {
        shown->waitUntilIdle();
        std::vector<std::string> titles;
        for (const auto& n : shown->delivered()) titles.push_back(n.content.title);
        return titles;
    }
};

} // namespace

TEST_F(AudioMaestroTest, ThePlatformIsTakenFromTheFirstKeyPresent) {
    const struct {
        JSON metadata;
        std::optional<std::string> platform;
    } cases[] = {
        {JSON::makeDictionary({{"app", JSON("us.zoom.xos")}}), "zoom"},
        {JSON::makeDictionary({{"app", JSON("com.example.unknown")}, {"platform", JSON("zoom")}}), std::nullopt},
        {JSON::makeDictionary({{"platform", JSON("microsoft_teams2")}, {"source", JSON("zoom")}}), "microsoft_teams2"},
        {JSON::makeDictionary({{"source", JSON("slack")}}), "slack"},
        {JSON::makeDictionary({{"app", JSON(3)}, {"source", JSON("zoom")}}), "zoom"},
        {JSON::makeDictionary({}), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto platform = AudioMaestro::getPlatform(c.metadata);
        EXPECT_EQ(platform ? std::optional<std::string>(platform->rawValue()) : std::nullopt, c.platform) << c.metadata.description();
    }
}

TEST_F(AudioMaestroTest, EnteringAMeetingRecordsOrOffersAsTheUserChose) {
    auto& settings = SettingsManager::shared();
    const auto zoom = metadata({{"platform", JSON("zoom")}, {"windowId", JSON(0)}, {"app", JSON("us.zoom.xos")}});

    // First meeting in Zoom: stored as recorded automatically, recorded, one pill.
    post(VelmoraNotifications::enterMeeting, zoom);
    EXPECT_EQ(settings.autoTranscribeApplications(), (std::map<std::string, bool>{{"us.zoom.xos", true}}));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], std::make_pair(std::string("zoom"), StartType::automatic));
    EXPECT_EQ(pills, std::vector<PillNotificationType>{PillNotificationType::transcription(MeetingPlatform::zoom, true)});

    // Again while recording: a second pill, no second recording.
    post(VelmoraNotifications::enterMeeting, zoom);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(pills.size(), 2u);

    // Leaving on another platform leaves the recording running.
    post(VelmoraNotifications::leaveMeeting, metadata({{"app", JSON("com.microsoft.teams2")}}));
    EXPECT_TRUE(manager.recordingSession.value());
    EXPECT_TRUE(loggedContaining("<meetingPlatformMismatch> audio: user left meeting on platform 'microsoft_teams2' while recording"));

    // Leaving Zoom: enqueued, the pill says it ended.
    post(VelmoraNotifications::leaveMeeting, zoom);
    EXPECT_FALSE(manager.recordingSession.value());
    EXPECT_EQ(pills.back(), PillNotificationType::transcription(MeetingPlatform::zoom, false));

    // Teams set to ask: only the question, on every meeting; its start action starts a manual recording without a pill.
    settings.setAutoTranscribe("com.microsoft.teams2", false);
    const auto teams = metadata({{"app", JSON("com.microsoft.teams2")}});
    post(VelmoraNotifications::enterMeeting, teams);
    post(VelmoraNotifications::enterMeeting, teams);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(notificationTitles(), (std::vector<std::string>{"Transcribe this meeting?", "Transcribe this meeting?"}));
    const auto pillsBefore = pills.size();
    // The offer's answer acts for a signed-in user, as the coordinator runs only then (capture is not this test's).
    zudevoz::Zudevoz::setFollowsSessionForTesting(false);
    AuthRepository::shared().authState.send(AuthState::signedIn());
    shown->respond("START_RECORDING", shown->delivered().back());
    shown->waitUntilIdle();
    AuthRepository::shared().authState.send(AuthState::notSignedIn());
    post(VelmoraNotifications::startTranscribe, std::nullopt); // without metadata: nothing
    drainMainQueue([&] { return made.size() == 2; }, 5s);
    settle(manager.queue());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1], std::make_pair(std::string("microsoft_teams2"), StartType::manual));
    EXPECT_EQ(pills.size(), pillsBefore);

    // Leaving a meeting recorded on request, in an application set to ask: enqueued, no pill.
    post(VelmoraNotifications::leaveMeeting, teams);
    EXPECT_FALSE(manager.recordingSession.value());
    EXPECT_EQ(pills.size(), pillsBefore);
}

TEST_F(AudioMaestroTest, AnOfferGoesWhenItsMeetingEndsAndAnAnswerAfterTheEndStartsNothing) {
    SettingsManager::shared().setAutoTranscribe("us.zoom.xos", false);
    const auto zoom = metadata({{"app", JSON("us.zoom.xos")}});
    zudevoz::Zudevoz::setFollowsSessionForTesting(false);
    AuthRepository::shared().authState.send(AuthState::signedIn());
    const auto answer = [&](const platform::NotificationRequest& offer) {
        shown->respond("START_RECORDING", offer);
        shown->waitUntilIdle();
        drainMainQueue();
        settle(manager.queue());
    };

    // The microphone's meeting: offered, then over three seconds after the microphone goes off.
    post(VelmoraNotifications::microphoneOn, zoom);
    ASSERT_EQ(notificationTitles(), std::vector<std::string>{"Transcribe this meeting?"});
    const auto offer = shown->delivered().front();
    EXPECT_EQ(maestro->openOffers(MeetingPlatform::zoom), std::vector<std::string>{offer.identifier});
    post(VelmoraNotifications::microphoneOff, zoom);
    advance(AudioMaestro::SECONDS_AFTER_MIC_OFF_END_MEETING);
    drainMainQueue();
    EXPECT_TRUE(notificationTitles().empty()) << "the offer outlived its meeting";
    EXPECT_TRUE(maestro->openOffers(MeetingPlatform::zoom).empty());
    // An answer that crossed the meeting's end records no empty room.
    answer(offer);
    EXPECT_TRUE(made.empty());
    EXPECT_FALSE(manager.recordingSession.value());
    EXPECT_TRUE(wasLogged("startTranscribeAfterMeeting", "audio: ignored start transcribe on zoom - its meeting has ended"));

    // The next meeting: answered, the offer leaves the list and the recording ends with the meeting.
    post(VelmoraNotifications::microphoneOn, zoom);
    ASSERT_EQ(notificationTitles().size(), 1u);
    answer(shown->delivered().front());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], std::make_pair(std::string("zoom"), StartType::manual));
    EXPECT_TRUE(notificationTitles().empty()) << "an answered offer stays in the list";
    ASSERT_TRUE(manager.recordingSession.value());
    post(VelmoraNotifications::microphoneOff, zoom);
    advance(AudioMaestro::SECONDS_AFTER_MIC_OFF_END_MEETING);
    post(VelmoraNotifications::leaveMeeting, std::nullopt); // lets the manager finish
    EXPECT_FALSE(manager.recordingSession.value()) << "the recording ended with its meeting";
    AuthRepository::shared().authState.send(AuthState::notSignedIn());
}

TEST_F(AudioMaestroTest, NothingStartsWhilePausedOrForAnUnknownApplication) {
    zudevoz::Zudevoz::shared().setPaused(true);
    post(VelmoraNotifications::enterMeeting, metadata({{"app", JSON("us.zoom.xos")}}));
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(SettingsManager::shared().autoTranscribeApplications().empty()) << "settings left as they were";
    EXPECT_TRUE(wasLogged(std::nullopt, "audio: skipped auto transcribing us.zoom.xos - Velmora was paused"));
    zudevoz::Zudevoz::shared().setPaused(false);

    post(VelmoraNotifications::enterMeeting, metadata({{"app", JSON("com.example.unknown")}, {"platform", JSON("zoom")}}));
    post(VelmoraNotifications::enterMeeting, metadata({{"platform", JSON("gmeet")}}));
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(pills.empty());
    EXPECT_TRUE(wasLogged(std::nullopt, "audio: user entered meeting on - getPlatform returned nil for app=com.example.unknown, platform=zoom, source=unknown"));
    post(VelmoraNotifications::leaveMeeting, metadata({{"app", JSON("us.zoom.xos")}}));
    EXPECT_TRUE(wasLogged(std::nullopt, "leaveMeeting: no recording session found"));
}

TEST_F(AudioMaestroTest, AMeetingTheMicrophoneShowedEndsThreeSecondsAfterItGoesOff) {
    std::vector<std::string> entered, left;
    auto text = [](const Notification& n) {
        const auto* m = n.value<JSON>("metadata");
        return m ? m->description() : std::string("none");
    };
    auto enterToken = VelmoraNotifications::observe(VelmoraNotifications::enterMeeting, [&](const Notification& n) { entered.push_back(text(n)); });
    auto leaveToken = VelmoraNotifications::observe(VelmoraNotifications::leaveMeeting, [&](const Notification& n) { left.push_back(text(n)); });
    const auto slack = metadata({{"app", JSON("com.tinyspeck.slackmacgap")}});
    const auto zoom = metadata({{"app", JSON("us.zoom.xos")}});

    post(VelmoraNotifications::microphoneOn, slack);
    EXPECT_EQ(maestro->lastBundleId(), "com.tinyspeck.slackmacgap");
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(made.size(), 1u) << "the coordinator's own notice reaches it like a detector's";

    // Off, then on again within three seconds: the meeting goes on.
    post(VelmoraNotifications::microphoneOff, slack);
    advance(2.9);
    post(VelmoraNotifications::microphoneOn, slack);
    advance(10);
    EXPECT_TRUE(left.empty());
    // Another application's microphone is not followed.
    post(VelmoraNotifications::microphoneOn, zoom);
    post(VelmoraNotifications::microphoneOff, zoom);
    advance(10);
    EXPECT_EQ(entered.size(), 1u);
    EXPECT_TRUE(left.empty());

    post(VelmoraNotifications::microphoneOff, slack);
    advance(2.9);
    EXPECT_TRUE(left.empty());
    advance(0.1);
    post(VelmoraNotifications::leaveMeeting, std::nullopt); // lets the manager finish
    ASSERT_EQ(left.size(), 2u); // the coordinator's, then the empty one above
    EXPECT_EQ(left[0], JSON::makeDictionary({{"app", JSON("com.tinyspeck.slackmacgap")}}).description());
    EXPECT_FALSE(maestro->lastBundleId());
    EXPECT_FALSE(manager.recordingSession.value()) << "the recording was enqueued";
    VelmoraNotifications::remove(enterToken);
    VelmoraNotifications::remove(leaveToken);
}

TEST_F(AudioMaestroTest, TheDiscardActionThrowsTheRecordingAwayAndAReleasedCoordinatorStartsNothing) {
    post(VelmoraNotifications::enterMeeting, metadata({{"app", JSON("us.zoom.xos")}}));
    const auto session = manager.recordingSession.value();
    ASSERT_TRUE(session);
    post(VelmoraNotifications::discardRecording);
    settle(session->queue());
    EXPECT_FALSE(manager.recordingSession.value());
    EXPECT_EQ(script->discards.load(), 1);

    // A pending end of a microphone meeting goes with the coordinator too.
    post(VelmoraNotifications::microphoneOn, metadata({{"app", JSON("com.hnc.Discord")}}));
    post(VelmoraNotifications::microphoneOff, metadata({{"app", JSON("com.hnc.Discord")}}));
    EXPECT_TRUE(maestro->meetingEndPending());
    maestro.reset();
    const auto before = made.size();
    std::vector<int> left;
    auto leaveToken = VelmoraNotifications::observe(VelmoraNotifications::leaveMeeting, [&](const Notification&) { left.push_back(1); });
    advance(5);
    for (auto name : {VelmoraNotifications::enterMeeting, VelmoraNotifications::startTranscribe, VelmoraNotifications::microphoneOn}) {
        post(name, metadata({{"app", JSON("us.zoom.xos")}}));
    }
    EXPECT_EQ(made.size(), before);
    EXPECT_TRUE(left.empty());
    VelmoraNotifications::remove(leaveToken);
}
