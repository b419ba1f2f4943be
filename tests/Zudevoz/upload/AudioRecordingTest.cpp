// The recording's record as its queue file holds it, and reading it back.
#include <gtest/gtest.h>

#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/RecentLog.h"
#include "support/UploadFixtures.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::test::loggedContaining;

namespace {

std::shared_ptr<AudioRecording> plain() {
    return std::make_shared<AudioRecording>(QUrl::fromLocalFile("/tmp/velmora rec/a b.m4a"),
                                            std::vector<JSON>{JSON("Ann"), JSON::makeDictionary({{"name", "Bo"}})},
                                            "2024-01-01T10:00:00+01:00", "2024-01-01T10:30:00+01:00",
                                            velmora::MeetingPlatform::microsoft_teams, 1800, true, std::nullopt,
                                            std::nullopt, std::nullopt);
}

} // namespace

TEST(AudioRecordingTest, AllTwelveKeysAreWrittenAbsentOnesAsNull) {
    auto r = plain();
    EXPECT_EQ(r->id.size(), 16u);
    const auto text = *r->toJSON().rawString(velmora::WritingOptions{.withoutEscapingSlashes = true});
    std::vector<std::string> order;
    const JSON json = JSON::parse(text);
    json.forEachMember([&](std::string_view k, const JSON&) { order.emplace_back(k); });
    EXPECT_EQ(order, (std::vector<std::string>{"id", "audio", "attendee_names", "name", "start_time", "end_time", "platform",
                                               "duration", "manual", "transcriptin_job_id", "calendar_event_id", "notes"}));
    EXPECT_TRUE(json["name"].isNull());
    EXPECT_TRUE(json["transcriptin_job_id"].isNull());
    EXPECT_TRUE(json["calendar_event_id"].isNull());
    EXPECT_EQ(json["platform"].stringValue(), "microsoft_teams");
    EXPECT_EQ(json["audio"].stringValue(), "file:///tmp/velmora%20rec/a%20b.m4a");
    EXPECT_TRUE(json["notes"].isNull()) << "no notes file";

    auto back = AudioRecording::fromJSON(json);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ((*back)->id, r->id);
    EXPECT_EQ((*back)->path(), "/tmp/velmora rec/a b.m4a");
    EXPECT_EQ((*back)->attendeeNames, r->attendeeNames);
    EXPECT_FALSE((*back)->name);
    EXPECT_FALSE((*back)->transcriptionJobId.load());
    EXPECT_FALSE((*back)->calendarEventId);
    EXPECT_EQ((*back)->duration, 1800);
    EXPECT_TRUE((*back)->manual);
    EXPECT_FALSE((*back)->notes);

    // A notes file is kept, read back, and goes with the audio's files.
    auto withNotes = std::make_shared<AudioRecording>(r->audio, r->attendeeNames, r->startTime, r->endTime, r->platform, r->duration,
                                                      r->manual, r->name, r->calendarEventId,
                                                      QUrl::fromLocalFile("/tmp/velmora rec/a b.txt"));
    EXPECT_EQ(withNotes->toJSON()["notes"].stringValue(), "file:///tmp/velmora%20rec/a%20b.txt");
    auto read = AudioRecording::fromJSON(withNotes->toJSON());
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)->notesPath(), "/tmp/velmora rec/a b.txt");
    JSON remote = withNotes->toJSON();
    remote.set({"notes"}, JSON("https://example.com/notes.txt"));
    EXPECT_FALSE(AudioRecording::fromJSON(remote)) << "only a local file";
}

TEST(AudioRecordingTest, ARecordIsReadOnlyWhenEveryRequiredKeyFits) {
    const JSON good = plain()->toJSON();
    struct Case {
        const char* name;
        std::function<void(JSON&)> change;
        bool reads;
    };
    const Case cases[] = {
        {"as written", [](JSON&) {}, true},
        {"no name key", [](JSON& j) { j = JSON::parse(*j.rawString()); j.set({"name"}, JSON()); }, true},
        {"a job id", [](JSON& j) { j.set({"transcriptin_job_id"}, "t9"); }, true},
        {"the job id under the spelling one might expect", [](JSON& j) { j.set({"transcription_job_id"}, "t9"); }, true},
        {"an unknown platform", [](JSON& j) { j.set({"platform"}, "skype"); }, false},
        {"a fractional duration", [](JSON& j) { j.set({"duration"}, 1.5); }, false},
        {"manual as text", [](JSON& j) { j.set({"manual"}, "true"); }, false},
        {"an address that is no file", [](JSON& j) { j.set({"audio"}, "https://example.com/a.m4a"); }, false},
        {"no start time", [](JSON& j) { j.set({"start_time"}, JSON()); }, false},
        {"a name that is a number", [](JSON& j) { j.set({"name"}, 3); }, false},
    };
    for (const auto& c : cases) {
        JSON j = good;
        c.change(j);
        auto r = AudioRecording::fromJSON(j);
        EXPECT_EQ(r.has_value(), c.reads) << c.name;
    }
    JSON withJob = good;
    withJob.set({"transcriptin_job_id"}, "t9");
    EXPECT_EQ((*AudioRecording::fromJSON(withJob))->transcriptionJobId.load(), "t9");
    JSON otherSpelling = good;
    otherSpelling.set({"transcription_job_id"}, "t9");
    EXPECT_FALSE((*AudioRecording::fromJSON(otherSpelling))->transcriptionJobId.load()) << "only the written key is read";
}

TEST(AudioRecordingTest, ARecordingFileIsReadBackAsARecordingOfItsOwnKind) {
    CaptureEnvironment env;
    clearQueueDir();
    auto r = plain();
    r->audio = QUrl::fromLocalFile(QString::fromStdString((env.blobs.path() / "a b.m4a").string())); // only our own folders
    AudioRecordingWorkItem::make(r, 4, kOwner, [] {});
    const auto written = readAll(queueFile(4));

    auto item = std::dynamic_pointer_cast<AudioRecordingWorkItem>(BaseWorkItem::unmarshal(4, kOwner));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->serial(), 4);
    EXPECT_EQ(item->item->id, r->id);
    // Read as the kind it holds: no other kind's decoding is tried.
    EXPECT_FALSE(loggedContaining("unable to decode item"));
    item->onComplete(); // read back, it has a completion that does nothing
    EXPECT_EQ(readAll(queueFile(4)), written) << "rewritten with the same record";

    EXPECT_TRUE(AudioRecordingWorkItem::unmarshal(4, kOwner));
    EXPECT_FALSE(MomentWorkItem::unmarshal(4, kOwner));
    EXPECT_FALSE(EventWorkItem::unmarshal(4, kOwner));
    EXPECT_TRUE(std::filesystem::exists(queueFile(4))) << "a read as another kind keeps the file";
}
