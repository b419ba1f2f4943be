// Recordings that the end of a run cut off: the journal a session keeps beside
// its audio while it records, the recorder's working files that go once the
// recording is safely handed over, and what the next start makes of what a
// crash left on disk for each recorder.
#include "RecordingFixture.h"

#include <cmath>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/AdtsDuration.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/meetings/RecordingJournal.h"
#include "Velmora/meetings/RecordingRecovery.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/RecentLog.h"
#include "support/UploadFixtures.h"

using namespace velmora;
using namespace velmora::test;
using app::RecordingJournal;
using app::RecordingRecovery;
using app::RecordingSession;
using Outcome = RecordingRecovery::Outcome;
using Recorder = RecordingJournal::Recorder;
namespace fs = std::filesystem;

namespace {

// The microphone recorder's file and the application-audio recorder's segments.
const audio::AudioFileSettings microphoneSegment{audio::AudioFileSettings::Format::linearPCM, 24, true, false, false, 48000.0, 1,
                                                 audio::AudioFileSettings::FileType::aiff};

// `seconds` of a tone in a new file of `settings`.
void writeTone(const fs::path& file, double seconds, const audio::AudioFileSettings& settings) {
    auto writer = audio::AudioFileWriter::create(file, settings, false);
    ASSERT_TRUE(writer) << writer.error().printed();
    const auto frames = std::size_t(seconds * settings.sampleRate);
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < frames; ++i) tone[i] = 0.2f * float(std::sin(2 * M_PI * 440.0 * double(i) / settings.sampleRate));
    std::vector<const float*> planes(std::size_t(settings.channels), tone.data());
    if (frames > 0) ASSERT_TRUE((*writer)->write(planes.data(), std::uint32_t(frames)));
    ASSERT_TRUE((*writer)->finish());
}

struct RecordingRecoveryTest : RecordingFixture {
    std::unique_ptr<zudevoz::test::UploadEnvironment> uploads;
    std::shared_ptr<platform::sim::SimulatedUserNotifications> shown;

    void SetUp() override {
        RecordingFixture::SetUp();
        forgetNotices();
        uploads = std::make_unique<zudevoz::test::UploadEnvironment>(/*run=*/false);
        recordIntoBlobs();
        app::SettingsManager::shared().setStoreRecordingsLocally(false);
    }
    void TearDown() override {
        RecordingJournal::waitUntilWritten();
        uploads.reset();
        RecordingFixture::TearDown();
    }

    void forgetNotices() {
        shown = simulatedNotifications();
        shown->setAuthorizationStatus(platform::NotificationAuthorizationStatus::authorized);
    }
    fs::path file(const std::string& name) const { return folder.path() / name; }
    std::optional<RecordingJournal::Content> journalOf(const std::string& id) {
        RecordingJournal::waitUntilWritten();
        auto read = RecordingJournal::read(RecordingJournal::fileFor(folder.path(), id));
        if (!read) return std::nullopt;
        return *read;
    }
    // A journal as a session of an earlier run left it.
    static RecordingJournal::Content content(const std::string& id, Recorder recorder, double duration) {
        return {id, MeetingPlatform::zoom, "automatic", recorder, "2024-03-05T15:07:00-08:00", duration, zudevoz::test::kOwner,
                "Weekly sync", "Agenda\n[00:42] Bookmarked\n", std::string("cal-7")};
    }
    void leave(const RecordingJournal::Content& c) {
        ASSERT_TRUE(AtomicFile::write(RecordingJournal::fileFor(folder.path(), c.id), *RecordingJournal::toJSON(c).rawString(WritingOptions{})));
    }
    // What the upload queue holds of the recording `id`.
    std::vector<std::shared_ptr<zudevoz::AudioRecordingWorkItem>> queued(const std::string& id) {
        std::vector<std::shared_ptr<zudevoz::AudioRecordingWorkItem>> out;
        for (const auto& item : zudevoz::UploadQueue::shared().todo()) {
            auto a = std::dynamic_pointer_cast<zudevoz::AudioRecordingWorkItem>(item);
            if (a && a->item->path() == file(id + ".aac").string()) out.push_back(a);
        }
        return out;
    }
    // The names in the folder that belong to the recording `id`, hidden ones too.
    std::set<std::string> filesOf(const std::string& id) {
        RecordingJournal::waitUntilWritten();
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.path())) {
            const auto name = e.path().filename().string();
            if (name.starts_with(id) || name.starts_with("." + id)) names.insert(name);
        }
        return names;
    }
    // What the user was told, once `expected` notices have come (they pass through the main queue).
    std::vector<std::string> toldTitles(std::size_t expected) {
        drainMainQueue([&] { return shown->delivered().size() >= expected; }, std::chrono::seconds(10));
        shown->waitUntilIdle();
        drainMainQueue();
        std::vector<std::string> titles;
        for (const auto& n : shown->delivered()) titles.push_back(n.content.title);
        return titles;
    }
    std::string toldBody(std::string_view title) {
        for (const auto& n : shown->delivered())
            if (n.content.title == title) return n.content.body.value_or("");
        return "";
    }
};

} // namespace

TEST_F(RecordingRecoveryTest, ASessionKeepsItsJournalFromItsStartUntilItsRecordingIsStored) {
    auto session = makeSession(MeetingPlatform::zoom);
    session->name.send("Weekly sync");
    EXPECT_FALSE(journalOf(session->id)) << "nothing recorded yet, nothing to recover";
    fromElsewhere([&] { session->start(); });
    settle(session->queue());
    drainMainQueue();

    auto started = journalOf(session->id);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->platform, MeetingPlatform::zoom);
    EXPECT_EQ(started->startType, "manual");
    EXPECT_EQ(started->recorder, Recorder::microphone);
    EXPECT_EQ(started->startTime, "2024-03-05T15:07:00-08:00");
    EXPECT_EQ(started->owner, zudevoz::test::kOwner);
    EXPECT_EQ(started->name, "Weekly sync");
    EXPECT_EQ(started->duration, 0);

    // What the user adds reaches it once typing pauses.
    advance(42);
    session->notes.send("Agenda");
    session->addNote(std::nullopt);
    session->calendarEventId.send(std::string("cal-7"));
    advance(1);
    EXPECT_EQ(journalOf(session->id)->notes, "") << "still typing";
    advance(2);
    auto edited = journalOf(session->id);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->notes, "Agenda\n[00:42] Bookmarked\n");
    EXPECT_EQ(edited->calendarEventId, "cal-7");
    // The clock is noted once the recording is long enough to keep.
    advance(70);
    EXPECT_LT(journalOf(session->id)->duration, 50) << "no clock note below the minimum";
    advance(10);
    EXPECT_GT(journalOf(session->id)->duration, 120);

    // The application-audio recorder's working files, left as its stop leaves them.
    for (const auto& name : {session->id + "-input_0.aiff", session->id + "-app_0.wav", session->id + "-merged.wav",
                             "." + session->id + ".aac.77-1.tmp"}) {
        std::ofstream(file(name)) << "work";
    }
    std::ofstream(file("Other-input_0.aiff")) << "another recording's";
    fromElsewhere([&] { session->enqueue(); });
    settle(session->queue());
    settle(session->queue());
    ASSERT_EQ(queued(session->id).size(), 1u);
    EXPECT_EQ(filesOf(session->id), (std::set<std::string>{session->id + ".aac", session->id + ".txt"}))
        << "once stored, only what the upload needs is left";
    EXPECT_TRUE(fs::exists(file("Other-input_0.aiff")));
}

TEST_F(RecordingRecoveryTest, EveryWayOfEndingASessionLetsGoOfItsJournal) {
    struct Case {
        const char* what;
        double seconds;
        std::function<void(RecordingSession&)> end;
        bool keptForTheNextStart;
    };
    const Case cases[] = {
        {"discarded", 300, [](RecordingSession& s) { s.discard(); }, false},
        {"too short to keep", 100, [](RecordingSession& s) { s.enqueue(); }, false},
        {"its recorder could not finish it", 300,
         [this](RecordingSession& s) {
             script->stopError = "pipeline failed";
             s.enqueue();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script->stopError.reset();
        auto session = startedSession();
        advance(c.seconds);
        ASSERT_TRUE(journalOf(session->id));
        fromElsewhere([&] { c.end(*session); });
        settle(session->queue());
        settle(session->queue());
        settle(session->queue());
        EXPECT_EQ(journalOf(session->id).has_value(), c.keptForTheNextStart);
        EXPECT_TRUE(queued(session->id).empty());
    }
}

TEST_F(RecordingRecoveryTest, WhatEachRecorderLeftIsFinishedAndHandedOnWithWhatTheSessionKnew) {
    struct Case {
        const char* what;
        Recorder recorder;
        std::function<void(const std::string& id)> leaveAudio;
        double seconds; // of sound expected in the finished file
    };
    const Case cases[] = {
        {"microphone, cut mid-frame", Recorder::microphone,
         [&](const std::string& id) {
             writeTone(file(id + ".aac"), 5, audio::aacSettings);
             // The start of one more frame: the writer died while writing it.
             std::string header(7, '\0');
             std::ifstream(file(id + ".aac"), std::ios::binary).read(header.data(), 7);
             const unsigned length = 2000;
             header[3] = char((header[3] & 0xFC) | ((length >> 11) & 0x03));
             header[4] = char((length >> 3) & 0xFF);
             header[5] = char((header[5] & 0x1F) | ((length & 0x07) << 5));
             std::ofstream(file(id + ".aac"), std::ios::app | std::ios::binary) << header << std::string(100, '\x55');
         },
         5},
        {"application audio, cut mid-recording", Recorder::application,
         [&](const std::string& id) {
             writeTone(file(id + "-input_0.aiff"), 3, microphoneSegment);
             writeTone(file(id + "-app_0.aiff"), 3, audio::aiffSettings);
             writeTone(file(id + "-input_1.aiff"), 2, microphoneSegment);
             writeTone(file(id + "-app_1.aiff"), 2, audio::aiffSettings);
             // A segment opened just before the end, with nothing in it yet.
             writeTone(file(id + "-input_2.aiff"), 0, microphoneSegment);
             writeTone(file(id + "-app_2.aiff"), 0, audio::aiffSettings);
         },
         5},
        {"application audio, cut while finishing", Recorder::application,
         [&](const std::string& id) {
             writeTone(file(id + "-input_0.aiff"), 4, microphoneSegment);
             writeTone(file(id + "-app_0.aiff"), 4, audio::aiffSettings);
             std::ofstream(file(id + "-input_0.wav")) << "half a conversion";
             std::ofstream(file("." + id + "-mixed_0.wav.77-3.tmp")) << "half a mix";
         },
         4},
        {"application audio, finished just before the end", Recorder::application,
         [&](const std::string& id) {
             writeTone(file(id + ".aac"), 3, audio::aacSettings);
             std::ofstream(file(id + "-merged.wav")) << "work";
         },
         3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forgetNotices();
        const std::string id = "Rec" + std::to_string(n++);
        leave(content(id, c.recorder, 130));
        c.leaveAudio(id);

        const auto results = RecordingRecovery::recover(folder.path());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].id, id);
        EXPECT_EQ(results[0].outcome, Outcome::enqueued);

        const auto items = queued(id);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->owner(), zudevoz::test::kOwner);
        const auto& r = *items[0]->item;
        EXPECT_EQ(r.platform, MeetingPlatform::zoom);
        EXPECT_EQ(r.startTime, "2024-03-05T15:07:00-08:00");
        EXPECT_EQ(r.endTime, "2024-03-05T15:09:10-08:00");
        EXPECT_EQ(r.duration, 130) << "the clock had counted more than the disk holds";
        EXPECT_EQ(r.name, "Weekly sync");
        EXPECT_EQ(r.calendarEventId, "cal-7");
        EXPECT_FALSE(r.manual);
        ASSERT_TRUE(r.notes);
        EXPECT_EQ(zudevoz::test::readAll(r.notes->toLocalFile().toStdString()), "Agenda\n[00:42] Bookmarked\n");
        const auto sound = audio::audioFileDuration(file(id + ".aac"));
        ASSERT_TRUE(sound) << sound.error().printed();
        EXPECT_NEAR(*sound, c.seconds, 0.1);
        EXPECT_EQ(platform::adtsWholeFramesLength(file(id + ".aac")), fs::file_size(file(id + ".aac"))) << "no part frame";
        EXPECT_EQ(filesOf(id), (std::set<std::string>{id + ".aac", id + ".txt"}));
        EXPECT_EQ(toldTitles(1), std::vector<std::string>{std::string(RecordingRecovery::recoveredTitle)});
        EXPECT_NE(toldBody(RecordingRecovery::recoveredTitle).find("\"Weekly sync\" (Zoom, Mar 5, 2024 3:07 PM)"), std::string::npos)
            << toldBody(RecordingRecovery::recoveredTitle);
    }
    EXPECT_TRUE(RecordingRecovery::recover(folder.path()).empty()) << "each is recovered once";
}

TEST_F(RecordingRecoveryTest, ShortOnesAreDroppedAndWhatCannotBeFinishedIsKeptForTheUser) {
    struct Case {
        const char* what;
        double clock;
        std::function<void(const std::string& id)> leaveAudio;
        Outcome outcome;
        std::optional<std::string_view> told;
    };
    const Case cases[] = {
        {"two minutes or less", 40, [&](const std::string& id) { writeTone(file(id + ".aac"), 5, audio::aacSettings); },
         Outcome::tooShort, std::nullopt},
        {"no frame reached the disk", 300, [&](const std::string& id) { std::ofstream(file(id + ".aac")) << ""; },
         Outcome::nothingRecorded, RecordingRecovery::lostTitle},
        {"no file at all", 300, [](const std::string&) {}, Outcome::nothingRecorded, RecordingRecovery::lostTitle},
        {"a journal that does not read", 300,
         [&](const std::string& id) {
             writeTone(file(id + ".aac"), 5, audio::aacSettings);
             std::ofstream(RecordingJournal::fileFor(folder.path(), id)) << R"({"id": ")" << id << R"(", "platform": "zoom"})";
         },
         Outcome::keptAside, RecordingRecovery::lostTitle},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forgetNotices();
        const std::string id = "Bad" + std::to_string(n++);
        leave(content(id, Recorder::microphone, c.clock));
        c.leaveAudio(id);
        const auto results = RecordingRecovery::recover(folder.path());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, c.outcome);
        EXPECT_TRUE(queued(id).empty());
        EXPECT_TRUE(filesOf(id).empty()) << "nothing is left in the blobs folder";
        EXPECT_EQ(toldTitles(c.told ? 1 : 0), c.told ? std::vector<std::string>{std::string(*c.told)} : std::vector<std::string>{});
        if (c.outcome == Outcome::keptAside) {
            ASSERT_TRUE(results[0].keptAt);
            EXPECT_TRUE(fs::exists(*results[0].keptAt / (id + ".aac"))) << "a recording is never deleted";
            EXPECT_NE(toldBody(RecordingRecovery::lostTitle).find(results[0].keptAt->string()), std::string::npos);
        }
    }

    // Segments the pipeline cannot finish (a file at another rate): kept aside, with their notes.
    forgetNotices();
    leave(content("Odd", Recorder::application, 300));
    auto odd = microphoneSegment;
    odd.sampleRate = 44100;
    writeTone(file("Odd-input_0.aiff"), 2, odd);
    writeTone(file("Odd-app_0.aiff"), 2, audio::aiffSettings);
    const auto results = RecordingRecovery::recover(folder.path());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, Outcome::keptAside);
    ASSERT_TRUE(results[0].keptAt);
    for (const auto* name : {"Odd-input_0.aiff", "Odd-app_0.aiff", "Odd.txt"}) EXPECT_TRUE(fs::exists(*results[0].keptAt / name)) << name;
    EXPECT_TRUE(filesOf("Odd").empty());
    EXPECT_EQ(toldTitles(1), std::vector<std::string>{std::string(RecordingRecovery::lostTitle)});
    EXPECT_TRUE(loggedContaining("<recordingNotRecovered> audio: recording 'Odd|automatic|zoom' could not be finished: "));
}

TEST_F(RecordingRecoveryTest, RecordingsBeingMadeOrAlreadyHandedOverAreLeftAlone) {
    // A session of this run records now: its journal is no leftover.
    auto live = startedSession();
    ASSERT_TRUE(journalOf(live->id));
    // Handed to the queue just before the end, whose journal had not yet gone.
    leave(content("Queued", Recorder::microphone, 300));
    writeTone(file("Queued.aac"), 3, audio::aacSettings);
    zudevoz::UploadQueue::shared().enqueue(
        std::make_shared<zudevoz::AudioRecording>(QUrl::fromLocalFile(QString::fromStdString(file("Queued.aac").string())),
                                                  std::vector<JSON>{}, "2024-03-05T15:07:00-08:00", "2024-03-05T15:12:00-08:00",
                                                  MeetingPlatform::zoom, 300, false, std::nullopt, std::nullopt, std::nullopt),
        {});
    // Another account's, cut off while it was signed in.
    auto theirs = content("Theirs", Recorder::microphone, 300);
    theirs.owner = "user-2";
    leave(theirs);
    writeTone(file("Theirs.aac"), 3, audio::aacSettings);

    const auto results = RecordingRecovery::recover(folder.path());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].id, "Queued");
    EXPECT_EQ(results[0].outcome, Outcome::alreadyEnqueued);
    EXPECT_EQ(queued("Queued").size(), 1u) << "never handed on twice";
    EXPECT_FALSE(journalOf("Queued"));
    EXPECT_EQ(results[1].id, "Theirs");
    EXPECT_EQ(results[1].outcome, Outcome::enqueued);
    ASSERT_EQ(queued("Theirs").size(), 1u);
    EXPECT_EQ(queued("Theirs")[0]->owner(), "user-2") << "uploaded only when its own account signs in";
    EXPECT_TRUE(journalOf(live->id));
    fromElsewhere([&] { live->discard(); });
    settle(live->queue());
}

namespace {

std::string bytesOf(const fs::path& file) { return zudevoz::test::readAll(file.string()); }

} // namespace

TEST_F(RecordingRecoveryTest, WhatIsNamedForARecordingButIsNoFileOfTheRecordersIsNeitherFollowedNorChanged) {
    TempDir outside;
    // Sound of someone else's, with a part frame at its end a recovery would cut.
    const auto theirAudio = outside.path() / "private.aac";
    writeTone(theirAudio, 4, audio::aacSettings);
    std::ofstream(theirAudio, std::ios::app | std::ios::binary) << std::string(27, '\x55');
    const auto theirSegment = outside.path() / "segment.aiff";
    writeTone(theirSegment, 3, microphoneSegment);
    const auto before = bytesOf(theirAudio);
    const auto segmentBefore = bytesOf(theirSegment);

    struct Case {
        const char* what;
        Recorder recorder;
        std::function<void(const std::string& id)> leaveAudio;
        Outcome outcome;
        double seconds; // of sound in the recording handed on
    };
    const Case cases[] = {
        {"the microphone's file a link out", Recorder::microphone,
         [&](const std::string& id) { fs::create_symlink(theirAudio, file(id + ".aac")); }, Outcome::nothingRecorded, 0},
        {"a finished application recording a link out", Recorder::application,
         [&](const std::string& id) {
             fs::create_symlink(theirAudio, file(id + ".aac"));
             writeTone(file(id + "-input_0.aiff"), 2, microphoneSegment);
             writeTone(file(id + "-app_0.aiff"), 2, audio::aiffSettings);
         },
         Outcome::enqueued, 2},
        {"segments linked out beside real ones", Recorder::application,
         [&](const std::string& id) {
             fs::create_symlink(theirSegment, file(id + "-input_0.aiff"));
             fs::create_symlink(theirSegment, file(id + "-app_0.aiff"));
             writeTone(file(id + "-input_1.aiff"), 2, microphoneSegment);
             writeTone(file(id + "-app_1.aiff"), 2, audio::aiffSettings);
             // Where the finishing would write its work.
             fs::create_symlink(theirAudio, file(id + "-merged.wav"));
             fs::create_symlink(theirAudio, file(id + "-input_1.wav"));
         },
         Outcome::enqueued, 2},
        {"only linked-out segments", Recorder::application,
         [&](const std::string& id) {
             fs::create_symlink(theirSegment, file(id + "-input_0.aiff"));
             fs::create_symlink(theirSegment, file(id + "-app_0.aiff"));
         },
         Outcome::nothingRecorded, 0},
        // A second name of a file elsewhere reads and cuts like one of ours.
        {"the microphone's file a hard link out", Recorder::microphone,
         [&](const std::string& id) { fs::create_hard_link(theirAudio, file(id + ".aac")); }, Outcome::nothingRecorded, 0},
        {"a finished application recording a hard link out", Recorder::application,
         [&](const std::string& id) {
             fs::create_hard_link(theirAudio, file(id + ".aac"));
             writeTone(file(id + "-input_0.aiff"), 2, microphoneSegment);
             writeTone(file(id + "-app_0.aiff"), 2, audio::aiffSettings);
         },
         Outcome::enqueued, 2},
        {"segments hard-linked out beside real ones", Recorder::application,
         [&](const std::string& id) {
             fs::create_hard_link(theirSegment, file(id + "-input_0.aiff"));
             fs::create_hard_link(theirSegment, file(id + "-app_0.aiff"));
             writeTone(file(id + "-input_1.aiff"), 2, microphoneSegment);
             writeTone(file(id + "-app_1.aiff"), 2, audio::aiffSettings);
             fs::create_hard_link(theirAudio, file(id + "-merged.wav"));
         },
         Outcome::enqueued, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forgetNotices();
        const std::string id = "Link" + std::to_string(n++);
        leave(content(id, c.recorder, 300));
        c.leaveAudio(id);

        const auto results = RecordingRecovery::recover(folder.path());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, c.outcome);
        EXPECT_EQ(bytesOf(theirAudio), before) << "nothing outside is cut or written";
        EXPECT_EQ(bytesOf(theirSegment), segmentBefore);
        EXPECT_EQ(fs::hard_link_count(theirAudio), 1u) << "no name of the recording's leads to it any more";
        EXPECT_EQ(fs::hard_link_count(theirSegment), 1u);
        const auto items = queued(id);
        if (c.outcome != Outcome::enqueued) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        const auto audio = fs::path(items[0]->item->path());
        EXPECT_EQ(fs::symlink_status(audio).type(), fs::file_type::regular) << "what is uploaded is the recorder's own";
        EXPECT_EQ(fs::hard_link_count(audio), 1u);
        const auto sound = audio::audioFileDuration(audio);
        ASSERT_TRUE(sound) << sound.error().printed();
        EXPECT_NEAR(*sound, c.seconds, 0.1);
    }
    EXPECT_TRUE(loggedContaining("<recordingFileNotOurs>"));

    // A journal that is itself a link is no journal of ours.
    leave(content("Lent", Recorder::microphone, 300));
    fs::rename(RecordingJournal::fileFor(folder.path(), "Lent"), outside.path() / "Lent.recording");
    fs::create_symlink(outside.path() / "Lent.recording", RecordingJournal::fileFor(folder.path(), "Lent"));
    writeTone(file("Lent.aac"), 3, audio::aacSettings);
    EXPECT_TRUE(RecordingRecovery::recover(folder.path()).empty());
    EXPECT_TRUE(queued("Lent").empty());
}

TEST_F(RecordingRecoveryTest, TheQueueTakesNoRecordingWhoseFilesLieOutsideTheApplicationsFolders) {
    TempDir outside;
    writeTone(outside.path() / "private.aac", 3, audio::aacSettings);
    fs::create_symlink(outside.path() / "private.aac", file("Out.aac"));
    writeTone(file("In.aac"), 3, audio::aacSettings);
    for (const auto& audio : {file("Out.aac"), outside.path() / "private.aac", file("In.aac")}) {
        zudevoz::UploadQueue::shared().enqueue(
            std::make_shared<zudevoz::AudioRecording>(QUrl::fromLocalFile(QString::fromStdString(audio.string())), std::vector<JSON>{},
                                                      "2024-03-05T15:07:00-08:00", "2024-03-05T15:12:00-08:00", MeetingPlatform::zoom,
                                                      300, false, std::nullopt, std::nullopt, std::nullopt),
            {});
    }
    std::vector<std::string> queuedFiles;
    for (const auto& item : zudevoz::UploadQueue::shared().todo())
        if (auto a = std::dynamic_pointer_cast<zudevoz::AudioRecordingWorkItem>(item)) queuedFiles.push_back(a->item->path());
    EXPECT_EQ(queuedFiles, std::vector<std::string>{file("In.aac").string()});
    EXPECT_TRUE(loggedContaining("<recordingOutsideOwnFolders>"));
}

// A recording the queue would refuse is set aside once, and the user is not
// promised a transcription.
TEST_F(RecordingRecoveryTest, ARecoveredRecordingTheQueueWouldRefuseIsSetAsideOnce) {
    TempDir elsewhere;
    const auto journal = RecordingJournal::fileFor(elsewhere.path(), "Away");
    ASSERT_TRUE(AtomicFile::write(journal, *RecordingJournal::toJSON(content("Away", Recorder::microphone, 300)).rawString(WritingOptions{})));
    writeTone(elsewhere.path() / "Away.aac", 3, audio::aacSettings);

    const auto results = RecordingRecovery::recover(elsewhere.path());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, Outcome::keptAside);
    EXPECT_FALSE(fs::exists(journal)) << "the journal would be found again at every start";
    ASSERT_TRUE(results[0].keptAt);
    for (const auto* name : {"Away.aac", "Away.txt"}) EXPECT_TRUE(fs::exists(*results[0].keptAt / name)) << name;
    for (const auto& item : zudevoz::UploadQueue::shared().todo())
        if (auto a = std::dynamic_pointer_cast<zudevoz::AudioRecordingWorkItem>(item))
            EXPECT_NE(a->item->path(), (elsewhere.path() / "Away.aac").string()) << "handed to the queue";
    EXPECT_EQ(toldTitles(1), std::vector<std::string>{std::string(RecordingRecovery::lostTitle)});
    EXPECT_NE(toldBody(RecordingRecovery::lostTitle).find(results[0].keptAt->string()), std::string::npos);
    EXPECT_TRUE(RecordingRecovery::recover(elsewhere.path()).empty());
}

TEST_F(RecordingRecoveryTest, APipeAmongTheSegmentsHoldsUpNoRecovery) {
    writeTone(file("Piped-input_1.aiff"), 2, microphoneSegment);
    writeTone(file("Piped-app_1.aiff"), 2, audio::aiffSettings);
    writeTone(file("Piped-app_0.aiff"), 3, audio::aiffSettings);
    ASSERT_EQ(::mkfifo(file("Piped-input_0.aiff").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(file("Pipe.aac").c_str(), 0600), 0);
    leave(content("Piped", Recorder::application, 300));
    leave(content("Pipe", Recorder::microphone, 300));
    leave(content("Then", Recorder::microphone, 300));
    writeTone(file("Then.aac"), 3, audio::aacSettings);

    auto recovery = std::async(std::launch::async, [&] { return RecordingRecovery::recover(folder.path()); });
    const bool finished = recovery.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!finished) {
        // Let a recovery held on a pipe go, so the test can end.
        for (const auto* pipe : {"Piped-input_0.aiff", "Pipe.aac"}) {
            const int fd = ::open(file(pipe).c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    const auto results = recovery.get();
    ASSERT_TRUE(finished) << "a pipe blocked the recovery";
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].id, "Pipe");
    EXPECT_EQ(results[0].outcome, Outcome::nothingRecorded);
    EXPECT_EQ(results[1].id, "Piped");
    EXPECT_EQ(results[1].outcome, Outcome::enqueued);
    EXPECT_EQ(results[2].id, "Then");
    EXPECT_EQ(results[2].outcome, Outcome::enqueued);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file("Pipe.aac"))));
}

TEST_F(RecordingRecoveryTest, AJournalPastItsSizeLimitIsSetAsideUnread) {
    writeTone(file("Huge.aac"), 3, audio::aacSettings);
    {
        // What the journal holds reads as a journal, but its notes run past the limit.
        auto c = content("Huge", Recorder::microphone, 300);
        c.notes = std::string(RecordingJournal::maxFileBytes, 'n');
        leave(c);
    }
    const auto results = RecordingRecovery::recover(folder.path());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, Outcome::keptAside);
    ASSERT_TRUE(results[0].keptAt);
    EXPECT_TRUE(fs::exists(*results[0].keptAt / "Huge.aac")) << "the sound is kept for the user";
    EXPECT_TRUE(queued("Huge").empty());
    EXPECT_TRUE(loggedContaining("cannot be read: larger than " + std::to_string(RecordingJournal::maxFileBytes) + " bytes"));

    // Just under it reads as usual.
    writeTone(file("Long.aac"), 3, audio::aacSettings);
    auto c = content("Long", Recorder::microphone, 300);
    c.notes = std::string(RecordingJournal::maxFileBytes - 1000, 'n');
    leave(c);
    const auto read = RecordingRecovery::recover(folder.path());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].outcome, Outcome::enqueued);
}

// An earlier run handed the recording to the queue and ended before it let go
// of the journal; the next start's queue uploads it before the recovery gets
// to it. Its upload takes the journal along: it is not finished and sent again.
TEST_F(RecordingRecoveryTest, ARecordingUploadedBeforeItsJournalWentIsNotHandedOnAgain) {
    leave(content("Sent", Recorder::application, 300));
    writeTone(file("Sent-input_0.aiff"), 3, microphoneSegment);
    writeTone(file("Sent-app_0.aiff"), 3, audio::aiffSettings);
    writeTone(file("Sent.aac"), 3, audio::aacSettings);
    zudevoz::UploadQueue::shared().enqueue(
        std::make_shared<zudevoz::AudioRecording>(QUrl::fromLocalFile(QString::fromStdString(file("Sent.aac").string())),
                                                  std::vector<JSON>{}, "2024-03-05T15:07:00-08:00", "2024-03-05T15:12:00-08:00",
                                                  MeetingPlatform::zoom, 300, false, std::nullopt, std::nullopt, std::nullopt),
        {});
    zudevoz::test::UploadQueueAccess::hold(false);
    ASSERT_TRUE(uploads->uploads.waitFor(velmora::test::UploadBackend::Route::transcription, 1));
    ASSERT_TRUE(zudevoz::test::UploadQueueAccess::waitUntilIdle());
    zudevoz::test::waitForRemovals();
    EXPECT_FALSE(fs::exists(RecordingJournal::fileFor(folder.path(), "Sent")));

    EXPECT_TRUE(RecordingRecovery::recover(folder.path()).empty());
    EXPECT_TRUE(zudevoz::test::UploadQueueAccess::waitUntilIdle());
    EXPECT_EQ(uploads->uploads.count(velmora::test::UploadBackend::Route::transcription), 1u) << "uploaded once";
}
