// How a recording ends: thrown away, dropped when short, copied to the
// recordings folder under a readable name, its notes written beside it, and
// handed to the upload queue, which sends notes and audio to the fake backend;
// the user hears it was saved only once the backend took it.
#include "RecordingFixture.h"

#include "Platform/sim/SimulatedUserNotifications.h"
#include "Velmora/app/SettingsManager.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "support/RecentLog.h"
#include "support/UploadFixtures.h"

using namespace velmora;
using namespace velmora::test;
using app::RecordingSession;
using State = RecordingSession::State;
using Route = UploadBackend::Route;
namespace fs = std::filesystem;

namespace {

struct RecordingFinishingTest : RecordingFixture {
    TempDir recordings;
    std::unique_ptr<zudevoz::test::UploadEnvironment> uploads;
    std::shared_ptr<platform::sim::SimulatedUserNotifications> shown;

    // The queue holds what it is given unless `run`.
    void prepare(bool run = false, bool storeLocally = true) {
        shown = simulatedNotifications();
        shown->setAuthorizationStatus(platform::NotificationAuthorizationStatus::authorized);
        uploads = std::make_unique<zudevoz::test::UploadEnvironment>(run);
        recordIntoBlobs();
        app::SettingsManager::shared().setStoreRecordingsLocally(storeLocally);
        VelmoraDefaults::shared()->set("recordings_location", QVariant(QString::fromStdString(recordings.path().string())));
    }
    void TearDown() override {
        uploads.reset();
        RecordingFixture::TearDown();
    }

    // Started, run for `seconds`, then enqueued (which stops it first), all its work done.
    std::shared_ptr<RecordingSession> recorded(double seconds, const std::string& name = "", const std::string& notes = "") {
        clock->set(meetingStart());
        auto session = makeSession(MeetingPlatform::zoom);
        session->name.send(name);
        session->notes.send(notes);
        fromElsewhere([&] { session->start(); });
        settle(session->queue());
        drainMainQueue();
        advance(seconds);
        fromElsewhere([&] { session->enqueue(); });
        settle(session->queue());
        settle(session->queue());
        return session;
    }

    // What the queue holds of this session's recording.
    static std::vector<std::shared_ptr<zudevoz::AudioRecording>> handedOn(const std::shared_ptr<RecordingSession>& session) {
        std::vector<std::shared_ptr<zudevoz::AudioRecording>> out;
        for (const auto& item : zudevoz::UploadQueue::shared().todo()) {
            auto a = std::dynamic_pointer_cast<zudevoz::AudioRecordingWorkItem>(item);
            if (a && a->item->path() == session->destination.string()) out.push_back(a->item);
        }
        return out;
    }
    std::vector<std::string> localCopies() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(recordings.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(RecordingFinishingTest, OnlyRecordingsLongerThanTwoMinutesAreKept) {
    prepare(false, false);
    const struct {
        double seconds;
        bool kept;
    } cases[] = {{95, false}, {120, false}, {121, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const int discardsBefore = script->discards.load();
        auto session = recorded(c.seconds);
        EXPECT_EQ(session->state.value(), State::stopped);
        if (c.kept) {
            ASSERT_EQ(handedOn(session).size(), 1u);
            EXPECT_TRUE(fs::exists(session->destination));
            EXPECT_TRUE(wasLogged(std::nullopt, "audio: recording session '" + session->logTag() + "' enqueued audio recording"));
        } else {
            EXPECT_TRUE(handedOn(session).empty());
            EXPECT_FALSE(fs::exists(session->destination));
            EXPECT_EQ(script->discards.load(), discardsBefore + 1);
            EXPECT_TRUE(loggedContaining("audio: recording session '" + session->logTag() + "' discarding short audio recording (" +
                                         (c.seconds == 95 ? "95.0" : "120.0")));
        }
    }
}

TEST_F(RecordingFinishingTest, AKeptRecordingIsHandedOnWithItsTimesNameAndNotes) {
    prepare(false, false);
    auto session = makeSession(MeetingPlatform::zoom);
    session->name.send("Weekly sync");
    session->notes.send("Agenda: budget");
    session->calendarEventId.send(std::string("cal-7"));
    fromElsewhere([&] { session->start(); });
    settle(session->queue());
    drainMainQueue();
    advance(65);
    session->addNote(std::string("Decide on Q2"));
    advance(10);
    session->addNote(std::nullopt);
    advance(55);
    // Stopped first: enqueueing afterwards still hands it on, with the first end time.
    fromElsewhere([&] { session->stop(); });
    settle(session->queue());
    advance(30);
    fromElsewhere([&] { session->enqueue(); });
    settle(session->queue());

    const auto records = handedOn(session);
    ASSERT_EQ(records.size(), 1u);
    const auto& r = *records[0];
    EXPECT_EQ(r.audio.toLocalFile().toStdString(), session->destination.string());
    EXPECT_EQ(r.startTime, "2024-03-05T15:07:00-08:00");
    EXPECT_EQ(r.endTime, "2024-03-05T15:09:10-08:00");
    EXPECT_EQ(r.duration, 130);
    EXPECT_EQ(r.platform, MeetingPlatform::zoom);
    EXPECT_FALSE(r.manual);
    EXPECT_EQ(r.name, "Weekly sync");
    EXPECT_EQ(r.calendarEventId, "cal-7");
    EXPECT_TRUE(r.attendeeNames.empty());
    const auto notesFile = folder.path() / (session->id + ".txt");
    ASSERT_TRUE(r.notes);
    EXPECT_EQ(r.notes->toLocalFile().toStdString(), notesFile.string());
    EXPECT_EQ(zudevoz::test::readAll(notesFile), "Agenda: budget\n[01:05] Decide on Q2\n[01:15] Bookmarked\n");
    EXPECT_EQ(r.toJSON()["notes"].stringValue(), r.notes->toString(QUrl::FullyEncoded).toStdString());

    // Without notes nothing is written and the record names none.
    auto plain = recorded(130);
    ASSERT_EQ(handedOn(plain).size(), 1u);
    EXPECT_FALSE(handedOn(plain)[0]->notes);
    EXPECT_TRUE(handedOn(plain)[0]->toJSON()["notes"].isNull());
    EXPECT_FALSE(fs::exists(folder.path() / (plain->id + ".txt")));
}

TEST_F(RecordingFinishingTest, TheLocalCopyTakesAReadableNameThatIsOneFreeFileName) {
    prepare(false, true);
    const struct {
        const char* name;
        const char* copy;
    } cases[] = {
        {"", "Zoom Recording on Mar 5, 2024 3_07 PM.aac"},
        {"", "Zoom Recording on Mar 5, 2024 3_07 PM-1.aac"},
        {"Q1/Q2: plan", "Q1_Q2_ plan.aac"},
        {"../../.profile", "_.._.profile.aac"},
        {"\\\\server\\share", "__server_share.aac"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        auto session = recorded(130, c.name);
        expected.push_back(c.copy);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(localCopies(), expected);
        EXPECT_EQ(zudevoz::test::readAll(recordings.path() / c.copy), "ADTS");
    }
    EXPECT_EQ(RecordingSession::safeFileName(std::string(300, 'a')).size(), 200u);
    EXPECT_EQ(RecordingSession::safeFileName(std::string(199, 'a') + "\xC3\xA9"), std::string(199, 'a')) << "never half a letter";
    EXPECT_EQ(RecordingSession::safeFileName("..."), "Recording");
    EXPECT_EQ(RecordingSession::safeFileName(std::string("a\0b", 3)), "a_b");

    // Switched off: no copy; a folder that cannot be made: logged, handed on all the same.
    app::SettingsManager::shared().setStoreRecordingsLocally(false);
    recorded(130);
    EXPECT_EQ(localCopies(), expected);
    app::SettingsManager::shared().setStoreRecordingsLocally(true);
    const auto blocked = recordings.path() / "a-file";
    zudevoz::test::writeAll(blocked, "x");
    VelmoraDefaults::shared()->set("recordings_location", QVariant(QString::fromStdString((blocked / "sub").string())));
    auto session = recorded(130);
    EXPECT_TRUE(loggedContaining("failed to create directory '"));
    EXPECT_EQ(handedOn(session).size(), 1u);
}

TEST_F(RecordingFinishingTest, AFailedOrEmptyStopIsNoSavedRecording) {
    prepare(false, true);
    const struct {
        const char* what;
        std::optional<std::string> stopError;
        std::optional<std::string> written;
    } cases[] = {
        {"failed", std::string("pipeline failed"), std::string("partial")},
        {"empty", std::nullopt, std::string("")},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script->stopError = c.stopError;
        script->written = c.written;
        const int discards = script->discards.load();
        auto session = recorded(130);
        EXPECT_TRUE(loggedContaining("<failedStopRecording> Recorder Stop Error: "));
        EXPECT_TRUE(handedOn(session).empty());
        EXPECT_TRUE(localCopies().empty());
        EXPECT_EQ(script->discards.load(), discards) << "what the recorder left is kept";
        EXPECT_EQ(fs::exists(session->destination), c.written.has_value());
        EXPECT_EQ(session->state.value(), State::stopped);
    }
}

TEST_F(RecordingFinishingTest, WithoutAStartNothingIsHandedOnAndTheLeftoversGo) {
    prepare(false, false);
    script->startError = "no microphone";
    auto session = makeSession();
    fromElsewhere([&] { session->start(); });
    settle(session->queue());
    fromElsewhere([&] { session->enqueue(); });
    settle(session->queue());
    settle(session->queue());
    EXPECT_TRUE(wasLogged("startOrEndTimeNotSet",
                          "recording '" + session->logTag() + "': the start time nil or the end time nil is nil"));
    EXPECT_TRUE(handedOn(session).empty());
    EXPECT_EQ(script->discards.load(), 1);

    // Discarding a stopped session passes through stopping again.
    const int before = stateChanges.load();
    fromElsewhere([&] { session->discard(); });
    settle(session->queue());
    EXPECT_EQ(stateChanges.load(), before + 2);
    EXPECT_EQ(session->state.value(), State::stopped);
}

TEST_F(RecordingFinishingTest, NotesThenAudioReachTheBackendAndOnlyThenIsTheUserTold) {
    prepare(true, false);
    auto session = recorded(130, "Weekly sync", "Agenda: budget");
    ASSERT_TRUE(uploads->uploads.waitFor(Route::transcription, 1));
    ASSERT_TRUE(zudevoz::test::UploadQueueAccess::waitUntilIdle());
    const auto blobs = uploads->uploads.received(Route::blob);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0].body, QByteArray("Agenda: budget"));
    const auto sent = uploads->uploads.received(Route::transcription)[0];
    EXPECT_EQ(UploadBackend::queryValue(sent.query, "notes_id"), blobs[0].ids.at(0));
    EXPECT_EQ(UploadBackend::queryValue(sent.query, "platform"), "zoom");
    EXPECT_EQ(UploadBackend::queryValue(sent.query, "duration"), "130");
    EXPECT_EQ(UploadBackend::queryValue(sent.query, "name"), "Weekly sync");
    EXPECT_EQ(sent.body, QByteArray("ADTS"));
    ASSERT_TRUE(shown->waitUntilIdle());
    const auto saved = [&] {
        const auto all = shown->delivered();
        return std::count_if(all.begin(), all.end(), [](const auto& n) { return n.content.title == "Your transcription was automatically saved!"; });
    };
    drainMainQueue([&] { return saved() > 0; }, 10s);
    EXPECT_EQ(saved(), 1);
    zudevoz::test::waitForRemovals();
    EXPECT_FALSE(fs::exists(session->destination));
    EXPECT_FALSE(fs::exists(folder.path() / (session->id + ".txt"))) << "the notes go with the audio";

    // Refused for good: nobody is told it was saved, and the files are kept aside together.
    uploads->uploads.refuseNext(Route::transcription, 422);
    auto refused = recorded(130, "", "Refused notes");
    ASSERT_TRUE(uploads->uploads.waitFor(Route::transcription, 2));
    ASSERT_TRUE(zudevoz::test::UploadQueueAccess::waitUntilIdle());
    shown->waitUntilIdle();
    drainMainQueue();
    EXPECT_EQ(saved(), 1);
    const auto aside = *zudevoz::AudioRecordingWorkItem::failedDirectory();
    EXPECT_TRUE(fs::exists(aside / refused->destination.filename()));
    EXPECT_TRUE(fs::exists(aside / (refused->id + ".txt")));
}

TEST_F(RecordingFinishingTest, AKeptRecordingsNoticeSaysItWasSavedAutomaticallyAndOffersItsMeetings) {
    // The card's Save keeps a recording the same way: one notice for every kept recording.
    prepare(true, false);
    const int before = int(shown->delivered().size());
    recorded(130);
    ASSERT_TRUE(uploads->uploads.waitFor(Route::transcription, 1));
    ASSERT_TRUE(zudevoz::test::UploadQueueAccess::waitUntilIdle());
    ASSERT_TRUE(shown->waitUntilIdle());
    ASSERT_TRUE(drainMainQueue([&] { return int(shown->delivered().size()) == before + 1; }, 10s));
    EXPECT_EQ(shown->delivered().back().content.title, "Your transcription was automatically saved!");
    EXPECT_EQ(shown->delivered().back().content.categoryIdentifier, "SAVING_TRANSCRIPTION") << "with its Open Meetings";
}
