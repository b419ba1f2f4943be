// The recording session: its states and their notices, the clock against the
// two-hour limit, notes and bookmarks, the rename report and the name taken
// from the calendar invitation the user looked at.
#include "RecordingFixture.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedUserLibrary.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/meetings/MontereyRecordingSession.h"
#include "Velmora/meetings/VenturaRecordingSession.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Events.h"
#include "support/CaptureEnvironment.h"
#include "support/UploadFixtures.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/OwnProcess.h"
#include "support/SmallDisk.h"

using namespace velmora;
using namespace velmora::test;
using app::RecordingSession;
using State = RecordingSession::State;

namespace {

struct RecordingSessionTest : RecordingFixture {};

} // namespace

TEST_F(RecordingSessionTest, TheTimeLeftCountsDownToTheLimit) {
    const struct {
        double duration;
        const char* text;
    } cases[] = {
        {0, "2h left"}, {1, "1h 59m left"}, {3600, "1h left"}, {3601, "59m left"}, {7141, "59s left"}, {7199, "1s left"},
        {7200, "Recording limit reached"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordingSession::timeLeftDescription(c.duration), c.text) << c.duration;

    // Read off a running session's clock.
    auto session = startedSession();
    EXPECT_EQ(session->recordingTimeLeftDescription.value(), "2 hours"); // before the first tick
    double at = 0;
    for (const auto& c : cases) {
        if (c.duration == 0 || c.duration >= 7200) continue;
        advance(c.duration - at);
        at = c.duration;
        EXPECT_EQ(session->recordingDuration.value(), c.duration);
        EXPECT_EQ(session->recordingTimeLeftDescription.value(), c.text) << c.duration;
    }
}

TEST_F(RecordingSessionTest, TheLimitIsReachedOnceAt7200SecondsAndEnqueuesTheRecording) {
    zudevoz::test::UploadEnvironment uploads(/*run=*/false);
    recordIntoBlobs();
    app::SettingsManager::shared().setStoreRecordingsLocally(false);
    std::vector<std::string> overLimit;
    auto session = startedSession(MeetingPlatform::zoom, [&](const std::string& id) { overLimit.push_back(id); });
    advance(7199);
    settle(session->queue());
    EXPECT_TRUE(overLimit.empty());
    EXPECT_EQ(session->state.value(), State::started);
    advance(1);
    settle(session->queue());
    settle(session->queue());
    EXPECT_EQ(overLimit, std::vector<std::string>{session->id});
    EXPECT_EQ(session->state.value(), State::stopped);
    EXPECT_EQ(session->recordingTimeLeftDescription.value(), "Recording limit reached");
    EXPECT_TRUE(loggedContaining("audio: reached transcription limit, stopping recording '" + session->logTag() + "'"));
    EXPECT_EQ(session->endTime(), meetingStart().addSecs(7200));
    const auto waiting = zudevoz::UploadQueue::shared().todo();
    ASSERT_EQ(waiting.size(), 1u) << "handed on like any other";
    advance(60);
    EXPECT_EQ(session->recordingDuration.value(), 7200) << "no tick after the limit";
    EXPECT_EQ(overLimit.size(), 1u);
}

TEST_F(RecordingSessionTest, ARecorderThatStopsOnItsOwnEndsTheRecordingAndHandsItOn) {
    const struct {
        const char* what;
        audio::Error why;
        std::string_view told;
    } cases[] = {
        {"a full disk", audio::Error::framework({"FFmpeg", -ENOSPC, "No space left on device"}), RecordingSession::diskFullText},
        {"another write failure", audio::Error::framework({"FFmpeg", -EIO, "Input/output error"}), RecordingSession::notWrittenText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zudevoz::test::UploadEnvironment uploads(/*run=*/false);
        recordIntoBlobs();
        app::SettingsManager::shared().setStoreRecordingsLocally(false);
        std::vector<std::string> ended;
        auto session = startedSession(MeetingPlatform::zoom, [&](const std::string& id) { ended.push_back(id); });
        advance(300);
        ASSERT_TRUE(script->interrupt);
        // From the recorder's thread, twice: it is told once.
        fromElsewhere([&] {
            script->interrupt(c.why);
            script->interrupt(c.why);
        });
        settle(session->queue());
        settle(session->queue());
        settle(session->queue());
        EXPECT_EQ(ended, std::vector<std::string>{session->id});
        EXPECT_EQ(session->state.value(), State::stopped);
        EXPECT_EQ(session->interruption.value(), std::optional<std::string>(std::string(c.told)));
        EXPECT_FALSE(session->failure.value()) << "the recording is kept";
        std::size_t handedOn = 0;
        for (const auto& item : zudevoz::UploadQueue::shared().todo()) {
            const auto files = item->localFiles();
            handedOn += !files.empty() && files.front() == session->destination;
        }
        EXPECT_EQ(handedOn, 1u) << "what was recorded is handed on";
        EXPECT_EQ(script->stops.load(), 1);
        script->stops = 0;
    }
}

// Headphones: the meeting's sound comes from the application. A disk that
// fills a moment into the meeting ends the recording there, as on the
// microphone's road: what was written is finished and handed on, and the user
// is told why on the card and in a notice.
TEST_F(RecordingSessionTest, AFullDiskEndsAnApplicationAudioRecordingAndHandsOnWhatWasWritten) {
    if (!qEnvironmentVariableIsSet("VELMORA_SMALL_DISK")) {
        expectPassesInOwnProcess({{"VELMORA_SMALL_DISK", "1"}});
        return;
    }
    auto& sim = platform::sim::SimulatedAudioSystem::shared();
    sim.reset();
    sim.setMicrophoneAuthorization(platform::MicrophoneAuthorizationStatus::authorized);
    zoomAndTheLaptopsMicrophone(sim);
    zudevoz::test::UploadEnvironment uploads(/*run=*/false);
    recordIntoBlobs();
    app::SettingsManager::shared().setStoreRecordingsLocally(false);
    auto shown = simulatedNotifications();
    shown->setAuthorizationStatus(platform::NotificationAuthorizationStatus::authorized);
    // The application's segment (32-bit stereo at 48 kHz) fills this in about 1.4 s.
    constexpr std::uint64_t room = 512 * 1024;
    limitFileSizes(room);

    std::vector<std::string> ended;
    auto session = RecordingSession::create(
        MeetingPlatform::zoom, RecordingSession::StartType::automatic, [&](const std::string& id) { ended.push_back(id); },
        [](const auto& destination, const auto& bundle) { return app::VenturaRecordingSession::create(destination, bundle); },
        folder.path());
    ASSERT_TRUE(session);
    fromElsewhere([&] { session->start(); });
    ASSERT_TRUE(settle(session->queue()));
    ASSERT_EQ(session->state.value(), State::started);
    advance(300); // longer than the shortest recording kept
    ASSERT_TRUE(drainMainQueue([&] { return session->state.value() == State::stopped; }, std::chrono::seconds(120)))
        << "the recording went on with nothing written";
    settle(session->queue());

    EXPECT_EQ(ended, std::vector<std::string>{session->id});
    EXPECT_EQ(session->interruption.value(), std::optional<std::string>(std::string(RecordingSession::diskFullText)));
    EXPECT_FALSE(session->failure.value()) << "the recording is kept";
    EXPECT_TRUE(loggedContaining("<recordingInterrupted>"));
    drainMainQueue([&] { return !shown->delivered().empty(); }, std::chrono::seconds(10));
    shown->waitUntilIdle();
    std::vector<std::string> titles;
    for (const auto& n : shown->delivered()) titles.push_back(n.content.title);
    EXPECT_NE(std::find(titles.begin(), titles.end(), std::string(RecordingSession::interruptedTitle)), titles.end());

    std::size_t handedOn = 0;
    for (const auto& item : zudevoz::UploadQueue::shared().todo()) {
        const auto files = item->localFiles();
        handedOn += !files.empty() && files.front() == session->destination;
    }
    EXPECT_EQ(handedOn, 1u) << "what was recorded is handed on";
    const auto seconds = audio::audioFileDuration(session->destination);
    ASSERT_TRUE(seconds) << seconds.error().printed();
    EXPECT_GT(*seconds, 0.5) << "the sound up to the full disk is in the recording";
}

TEST_F(RecordingSessionTest, StatesChangeOnTheMainThreadWithOneNoticeEachAndKeepTheDisplayAwake) {
    auto session = makeSession();
    EXPECT_EQ(session->state.value(), State::initialized);
    std::vector<State> seen;
    std::optional<QDateTime> startSeen;
    auto sub = session->state.sink([&](const State& s) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        seen.push_back(s);
        if (s == State::started) startSeen = session->startTime();
    });
    fromElsewhere([&] { session->start(); });
    settle(session->queue());
    EXPECT_EQ(session->startTime(), meetingStart());
    // Whoever sees "started" can already read the start time.
    EXPECT_EQ(startSeen, meetingStart());
    // The clock runs from the start: one jump straight after it is counted.
    advance(130);
    EXPECT_EQ(session->recordingDuration.value(), 130);
    fromElsewhere([&] { session->stop(); });
    settle(session->queue());
    EXPECT_EQ(seen, (std::vector<State>{State::initialized, State::starting, State::started, State::stopping, State::stopped}));
    EXPECT_EQ(stateChanges.load(), 4);
    EXPECT_EQ(session->endTime(), meetingStart().addSecs(130));
    EXPECT_EQ(script->stops.load(), 1);
    EXPECT_TRUE(wasLogged(std::nullopt, "audio: recording session '" + session->logTag() + "' state changing: started -> stopping"));

    // A second stop is ignored: the first end time stays.
    advance(10);
    fromElsewhere([&] { session->stop(); });
    settle(session->queue());
    EXPECT_EQ(session->endTime(), meetingStart().addSecs(130));
    EXPECT_EQ(script->stops.load(), 1);
    EXPECT_EQ(stateChanges.load(), 4);
}

TEST_F(RecordingSessionTest, ARecorderThatCannotStartLeavesTheSessionStoppedWithoutAStart) {
    script->startError = "no input device";
    auto session = makeSession();
    fromElsewhere([&] { session->start(); });
    settle(session->queue());
    EXPECT_EQ(session->state.value(), State::stopped);
    EXPECT_EQ(stateChanges.load(), 2);
    EXPECT_FALSE(session->startTime());
    EXPECT_TRUE(wasLogged("failedStartRecording", "Recorder Start Error: runtimeError(\"no input device\")"));
    advance(5);
    EXPECT_EQ(session->recordingDuration.value(), 0) << "the clock never started";

    // Stopping a session that never started changes nothing.
    fromElsewhere([&] { session->stop(); });
    settle(session->queue());
    EXPECT_FALSE(session->endTime());
    EXPECT_EQ(script->stops.load(), 0);
    EXPECT_EQ(stateChanges.load(), 2);
}

TEST_F(RecordingSessionTest, NotesAndBookmarksAreStampedWithTheRecordingTime) {
    auto session = startedSession();
    session->addNote(std::nullopt); // before the first tick: at 0
    drainMainQueue();
    advance(75);
    session->addNote(std::string("Ask about the budget"));
    session->addNote(std::string(""));
    drainMainQueue();
    auto notes = session->meetingNotes.value();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_TRUE(notes[0].noteType.isBookmark());
    EXPECT_EQ(notes[0].text, "Bookmarked");
    EXPECT_EQ(notes[0].time, 0);
    EXPECT_EQ(notes[1].noteType, RecordingSession::MeetingNoteType{std::string("Ask about the budget")});
    EXPECT_EQ(notes[1].time, 75);
    EXPECT_FALSE(notes[2].noteType.isBookmark()) << "an empty text is a note, not a bookmark";
    EXPECT_EQ(notes[2].text, "");
    EXPECT_NE(notes[0].id, notes[1].id);

    session->removeNote(RecordingSession::MeetingNote{"no-such-id", "x", {}, 0});
    drainMainQueue();
    EXPECT_EQ(session->meetingNotes.value(), notes);
    session->removeNote(notes[1]);
    drainMainQueue();
    EXPECT_EQ(session->meetingNotes.value(), (std::vector<RecordingSession::MeetingNote>{notes[0], notes[2]}));

    EXPECT_EQ(RecordingSession::notesFileText("Agenda: budget", session->meetingNotes.value()),
              "Agenda: budget\n[00:00] Bookmarked\n[01:15] \n");
    EXPECT_EQ(RecordingSession::notesFileText("", {}), "");
}

TEST_F(RecordingSessionTest, ARenameIsReportedOnceTypingHasPausedForFiveSeconds) {
    RecordedEvents events;
    auto session = makeSession(MeetingPlatform::zoom, RecordingSession::StartType::automatic);
    advance(10);
    EXPECT_TRUE(events.of(telemetry::Command::velmora_dot_transcription_name_entered).empty()) << "the first name is not a rename";
    for (const char* name : {"W", "We", "Weekly"}) {
        session->name.send(name);
        advance(1);
    }
    advance(3.9);
    EXPECT_TRUE(events.of(telemetry::Command::velmora_dot_transcription_name_entered).empty());
    advance(0.1);
    drainMainQueue([&] { return !events.of(telemetry::Command::velmora_dot_transcription_name_entered).empty(); }, 5s);
    const auto reported = events.of(telemetry::Command::velmora_dot_transcription_name_entered);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].second, (std::map<std::string, std::string>{{"modality", "auto_transcribe"}, {"app", "Zoom"}}));
}

TEST_F(RecordingSessionTest, TheRecorderFollowsTheSystemAndTheHeadphoneSetting) {
    auto library = platform::sim::SimulatedUserLibrary::current();
    platform::sim::SimulatedAudioSystem::shared().setMicrophoneAuthorization(platform::MicrophoneAuthorizationStatus::authorized);
    int n = 0;
    const struct {
        platform::SystemVersion system;
        bool headphones;
        bool ventura;
        const char* line;
    } cases[] = {
        {{12, 6, 0}, true, false, "audio: user is not on ventura"},
        {{14, 0, 0}, false, false, "audio: user has record headphones audio turned off"},
        {{13, 0, 0}, true, true, "audio: user is on ventura and record headphones audio on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        library->setSystemVersion(c.system);
        app::SettingsManager::shared().setRecordHeadphonesAudio(c.headphones);
        auto recorder = RecordingSession::makeRecorder(folder.path() / (std::to_string(++n) + ".aac"), std::string("us.zoom.xos"));
        ASSERT_TRUE(recorder);
        EXPECT_EQ(dynamic_cast<app::VenturaRecordingSession*>(recorder.get()) != nullptr, c.ventura);
        EXPECT_EQ(dynamic_cast<app::MontereyRecordingSession*>(recorder.get()) != nullptr, !c.ventura);
        EXPECT_TRUE(wasLogged(std::nullopt, c.line));
    }
    library->setSystemVersion(platform::sim::SimulatedUserLibrary::defaultVersion);
    platform::sim::SimulatedAudioSystem::shared().reset();

    // A session whose recorder cannot be made is no session.
    EXPECT_FALSE(RecordingSession::create(MeetingPlatform::zoom, RecordingSession::StartType::manual, {},
                                          [](const auto&, const auto&) { return nullptr; }, folder.path()));
    auto session = makeSession(MeetingPlatform::microsoft_teams2, RecordingSession::StartType::automatic);
    EXPECT_EQ(session->destination, folder.path() / (session->id + ".aac"));
    EXPECT_EQ(session->id.size(), VelmoraKit::Util::generateBase62(12).size());
    EXPECT_EQ(session->bundleIdentifier, "com.microsoft.teams2");
    EXPECT_EQ(session->logTag(), session->id + "|automatic|microsoft_teams2");
    EXPECT_EQ(session->queue().label().substr(session->queue().label().size() - session->id.size() - 18),
              ".RecordingSession_" + session->id);
}

TEST_F(RecordingSessionTest, TheNameComesFromTheCalendarInvitationClosedJustBeforeLeavingACalendar) {
    zudevoz::test::CaptureEnvironment capture;
    zudevoz::DORManager::resetForTesting();
    using zudevoz::Event;
    using Kind = Event::Name::Kind;
    auto record = [](const std::string& title, const std::string& app, const char* link) {
        auto dor = zudevoz::DOR::make(title, zudevoz::DOR::DORType::web, app, 7001, JSON::makeDictionary({}), QUrl(link),
                                      zudevoz::Sensor::generic, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc(),
                                      QDateTime::currentDateTimeUtc());
        zudevoz::DORManager::process(dor);
        zudevoz::DORManager::waitUntilIdle();
        return dor;
    };
    auto raise = [](Kind kind, std::optional<std::string> dor, JSON metadata) {
        zudevoz::Events::create({kind, std::move(dor)}, Event::Sensor::calendarInvite, std::move(metadata));
        zudevoz::Events::waitUntilIdle();
    };
    auto close = [&](const char* title) { raise(Kind::calendarInviteClose, "invite", JSON::makeDictionary({{"title", JSON(title)}})); };
    auto leave = [&](const std::shared_ptr<zudevoz::DOR>& from) {
        raise(Kind::itemSwitch, std::nullopt, JSON::makeDictionary({{"fromDor", JSON(from->id)}}));
    };
    auto calendar = record("Calendar", "com.google.Chrome", "https://calendar.google.com/calendar/r/week");
    auto notes = record("Notes", "com.apple.Notes", "https://example.com/notes");

    EXPECT_EQ(RecordingSession::calendarInviteTitle(), std::nullopt) << "no item switch yet";
    close("Older standup");
    close("Weekly sync");
    leave(calendar);
    EXPECT_EQ(RecordingSession::calendarInviteTitle(), "Weekly sync") << "the nearer of two closes";
    EXPECT_EQ(makeSession()->name.value(), "Weekly sync");

    leave(notes); // the newest switch is not from a calendar: the older one still counts
    EXPECT_EQ(RecordingSession::calendarInviteTitle(), "Weekly sync");

    close("Too far back");
    for (int i = 0; i < 5; ++i) raise(Kind::captureStart, std::nullopt, JSON::makeDictionary({}));
    leave(calendar);
    EXPECT_EQ(RecordingSession::calendarInviteTitle(), "Weekly sync") << "a close six events back is not found";
    for (int i = 0; i < 5; ++i) leave(notes);
    EXPECT_EQ(RecordingSession::calendarInviteTitle(), std::nullopt) << "only the last five switches are looked at";
    zudevoz::DORManager::resetForTesting();
}
