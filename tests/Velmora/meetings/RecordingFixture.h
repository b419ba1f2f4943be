#pragma once
// Recording tests: a frozen clock at 2024-03-05 15:07 in Los Angeles with the
// English (US) locale, a private defaults store, a folder for recordings, the
// state-change notices counted, and helpers that wait for a session's queue
// while serving the main queue (the session's work waits for the main queue
// at every state change, so the test's thread must never block on it).
#include <gtest/gtest.h>

#include <QLocale>
#include <atomic>
#include <future>

#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedSystemTimeZone.h"
#include "Platform/sim/SimulatedUserNotifications.h"
#include "Velmora/meetings/RecordingSession.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/capture/Storage.h"
#include "support/MainQueue.h"
#include "support/ProcessNotifications.h"
#include "support/RecordingFakes.h"
#include "support/TempDir.h"

namespace velmora::test {

inline QDateTime meetingStart() { return QDateTime::fromString("2024-03-05T15:07:00-08:00", Qt::ISODate); }

// Runs `f` on a thread of its own (the recording operations refuse the main thread) and waits for it.
template <class F> void fromElsewhere(F&& f) { std::async(std::launch::async, std::forward<F>(f)).wait(); }

// Until the blocks queued on `queue` so far have run, serving the main queue.
inline bool settle(DispatchQueue& queue) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    queue.async([done] { done->store(true); });
    return drainMainQueue([&] { return done->load(); });
}

struct RecordingFixture : ::testing::Test {
    TempDir folder;
    TempDir defaultsFolder;
    std::shared_ptr<platform::sim::SimulatedClock> clock = std::make_shared<platform::sim::SimulatedClock>();
    std::shared_ptr<FakeRecorderScript> script = std::make_shared<FakeRecorderScript>();
    std::atomic<int> stateChanges{0};
    VelmoraNotifications::ObserverToken stateObserver;
    std::string previousZone;

    void SetUp() override {
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(defaultsFolder.path() / "d.ini"));
        platform::Clock::install(clock);
        clock->freeze();
        clock->set(meetingStart());
        previousZone = platform::sim::SimulatedSystemTimeZone::current()->identifier();
        platform::sim::SimulatedSystemTimeZone::current()->setIdentifier("America/Los_Angeles");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        stateObserver = VelmoraNotifications::observe(VelmoraNotifications::recordingStateChanged,
                                                      [this](const Notification&) { ++stateChanges; });
    }
    void TearDown() override {
        VelmoraNotifications::remove(stateObserver);
        drainMainQueue();
        platform::sim::SimulatedSystemTimeZone::current()->setIdentifier(previousZone);
        QLocale::setDefault(QLocale::system());
        platform::Clock::install(nullptr);
        VelmoraDefaults::setShared(nullptr);
    }

    std::shared_ptr<app::RecordingSession> makeSession(MeetingPlatform platform = MeetingPlatform::zoom,
                                                       app::RecordingSession::StartType type = app::RecordingSession::StartType::manual,
                                                       app::RecordingSession::OverLimit overLimit = {}) {
        return makeFakeSession(folder.path(), platform, type, script, std::move(overLimit));
    }
    // Started, with its clock running.
    std::shared_ptr<app::RecordingSession> startedSession(MeetingPlatform platform = MeetingPlatform::zoom,
                                                          app::RecordingSession::OverLimit overLimit = {}) {
        auto session = makeSession(platform, app::RecordingSession::StartType::manual, std::move(overLimit));
        fromElsewhere([&] { session->start(); });
        settle(session->queue());
        drainMainQueue(); // the clock is set up on the main queue
        return session;
    }
    // The upload queue takes recordings from the application's folders only:
    // after the upload environment is made, the recordings' folder stands for the blobs.
    void recordIntoBlobs() { zudevoz::storage::setBlobsDirectoryForTesting(folder.path()); }
    // Moves the clock on and lets every tick run.
    void advance(double seconds) {
        clock->advance(seconds);
        drainMainQueue();
    }
};

} // namespace velmora::test
