// What the coordinators do with a recording: the signed-in coordinator makes
// the audio coordinator, throws a recording away when capture is paused and
// when it is released at sign-out; the main coordinator hands it on when the
// computer goes to sleep; a factory reset throws it away.
#include "ShellFixture.h"

#include <future>

#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/shell/AppMenu.h"
#include "VelmoraKit/system/Notifications.h"
#include "support/RecordingFakes.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class SignedInRecording : public ShellFixture {
protected:
    TempDir recordings;
    std::shared_ptr<FakeRecorderScript> script = std::make_shared<FakeRecorderScript>();
    app::AudioRecorderManager& manager = app::AudioRecorderManager::shared();

    std::shared_ptr<app::RecordingSession> publish() {
        auto session = makeFakeSession(recordings.path(), MeetingPlatform::zoom, app::RecordingSession::StartType::manual, script);
        std::async(std::launch::async, [&] { session->start(); }).wait();
        settle(session);
        manager.recordingSession.send(session);
        return session;
    }
    // Until the manager and the session have done what they were asked.
    void settle(const std::shared_ptr<app::RecordingSession>& session) {
        drainMainQueue();
        for (auto* queue : {&manager.queue(), &session->queue()}) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            queue->async([done] { done->store(true); });
            ASSERT_TRUE(drainMainQueue([&] { return done->load(); }));
        }
    }
};

} // namespace

TEST_F(SignedInRecording, PauseSleepAndSignOutEachEndTheRecordingInProgress) {
    maestro().observeState();
    signIn();
    ASSERT_TRUE(drainMainQueue([&] { return maestro().signedInMaestro() != nullptr; }));
    auto* coordinator = maestro().signedInMaestro();
    (void)coordinator->audioMaestro(); // made first, held while signed in

    // Pausing capture throws the recording away; a pause without one changes nothing.
    auto paused = publish();
    zudevoz::Zudevoz::shared().setPaused(true);
    VelmoraNotifications::post(VelmoraNotifications::pausedUpdated);
    settle(paused);
    EXPECT_EQ(manager.recordingSession.value(), nullptr);
    EXPECT_TRUE(drainMainQueue([&] { return script->discards.load() == 1; }));
    zudevoz::Zudevoz::shared().setPaused(false);

    // The computer going to sleep (or off) hands it on; the screens sleeping do not.
    auto sleeping = publish();
    auto workspace = platform::sim::SimulatedWorkspace::current();
    workspace->post(platform::WorkspaceNotification::screensDidSleep, {});
    drainMainQueue();
    settle(sleeping);
    EXPECT_EQ(manager.recordingSession.value(), sleeping);
    workspace->post(platform::WorkspaceNotification::willSleep, {});
    drainMainQueue();
    settle(sleeping);
    EXPECT_EQ(manager.recordingSession.value(), nullptr);
    EXPECT_TRUE(drainMainQueue([&] { return script->discards.load() == 2; })) << "enqueued, then dropped as too short";
    EXPECT_EQ(script->stops.load(), 1);

    // Signing out releases the coordinator, which throws the recording away.
    auto signedOut = publish();
    signOut();
    ASSERT_TRUE(drainMainQueue([&] { return maestro().signedInMaestro() == nullptr; }));
    settle(signedOut);
    EXPECT_EQ(manager.recordingSession.value(), nullptr);
    EXPECT_TRUE(drainMainQueue([&] { return script->discards.load() == 3; }));

    // Released: a meeting notice starts nothing.
    VelmoraNotifications::post(VelmoraNotifications::enterMeeting, nullptr,
                               VelmoraNotifications::UserInfo{{"metadata", JSON::makeDictionary({{"app", JSON("us.zoom.xos")}})}});
    drainMainQueue();
    auto done = std::make_shared<std::atomic<bool>>(false);
    manager.queue().async([done] { done->store(true); });
    drainMainQueue([&] { return done->load(); });
    EXPECT_EQ(manager.recordingSession.value(), nullptr);
}

TEST_F(SignedInRecording, AFactoryResetThrowsTheRecordingAwayBeforeQuitting) {
    signIn();
    auto recording = publish();
    std::atomic<std::optional<int>> exited;
    app::AppMenu::setExitForTesting([&](int status) { exited.store(status); });
    app::Alerts::answerNextWith({0});
    maestro().presenter().appMenu().factoryReset();
    ASSERT_TRUE(drainMainQueue([&] { return exited.load().has_value(); }, std::chrono::seconds(30)));
    settle(recording);
    EXPECT_EQ(manager.recordingSession.value(), nullptr);
    EXPECT_EQ(script->discards.load(), 1);
    EXPECT_EQ(script->stops.load(), 0) << "thrown away, not handed on";
    app::AppMenu::setExitForTesting({});
}
