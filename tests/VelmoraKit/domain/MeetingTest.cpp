#include <gtest/gtest.h>

#include <unordered_set>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/Meeting.h"
#include "DomainTestHelpers.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;

namespace {

JSON meetingObject(const JSON& id) {
    JSON json = JSON::parse(R"({"title": "Weekly sync", "state": "summarized",
        "started_at": "2024-03-01T10:00:00.000+0000", "ended_at": "2024-03-01T11:00:00.000+0000",
        "user_speakers": {"A": "Ann"}, "system_speakers": {"A": "Bot", "B": "Bob"}})");
    json.set({"id"}, id);
    return json;
}

Transcription transcript(std::initializer_list<std::pair<const char*, const char*>> lines) {
    JSON::Array messages;
    int second = 0;
    for (const auto& [speaker, text] : lines) {
        char start[64];
        std::snprintf(start, sizeof start, "2024-03-05T15:04:%02d.000+0000", second++);
        messages.push_back(JSON::makeDictionary({{"duration", JSON::makeDictionary({{"start", start}, {"end", start}})},
                                                 {"from", JSON::makeDictionary({{"name", speaker}})},
                                                 {"payload", JSON::makeDictionary({{"content", text}})}}));
    }
    return *decode<Transcription>(JSON::makeDictionary({{"messages", JSON(std::move(messages))}}));
}

} // namespace

TEST(Meeting, BuiltFromJSONOnlyWithATextId) {
    auto meeting = Meeting::create(meetingObject(JSON("m1")));
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->id(), "m1");
    ASSERT_TRUE(meeting->metadata.has_value());
    EXPECT_EQ(meeting->metadata->title(), "Weekly sync");
    EXPECT_FALSE(meeting->summary || meeting->transcription || meeting->notes);
    EXPECT_TRUE(meeting->speakers.empty());

    // Metadata that does not parse still gives a meeting.
    JSON noState = meetingObject(JSON("m2"));
    noState.set({"state"}, JSON("archived"));
    auto bare = Meeting::create(noState);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->metadata.has_value());

    const int before = countLogged("meetingDetailsMissingId");
    EXPECT_FALSE(Meeting::create(meetingObject(JSON(42))));
    EXPECT_FALSE(Meeting::create(JSON::parse(R"({"title": "x"})")));
    EXPECT_EQ(countLogged("meetingDetailsMissingId") - before, 2);
    EXPECT_TRUE(wasLogged("meetingDetailsMissingId", "meeting details missing id"));
}

TEST(Meeting, SetMetadataChecksTheIdAndKeepsOldValuesOnFailure) {
    Meeting meeting("42");
    EXPECT_FALSE(meeting.setMetadata(meetingObject(JSON(42))));
    EXPECT_TRUE(wasLogged("meetingDetailsMissingId", "meeting details missing id"));
    EXPECT_FALSE(meeting.setMetadata(meetingObject(JSON("43"))));
    EXPECT_TRUE(wasLogged("meetingDetailsWrongMetaId", "json provided contains the wrong meta id"));
    EXPECT_FALSE(meeting.metadata.has_value());

    ASSERT_TRUE(meeting.setMetadata(meetingObject(JSON("42"))));
    ASSERT_TRUE(meeting.metadata.has_value());
    JSON broken = meetingObject(JSON("42"));
    broken.set({"title"}, JSON("New title"));
    broken.set({"ended_at"}, JSON("soon"));
    EXPECT_FALSE(meeting.setMetadata(broken));
    EXPECT_EQ(meeting.metadata->title(), "Weekly sync");
}

TEST(Meeting, SpeakersComeFromTheTranscriptWithTheUsersNamesFirst) {
    auto meeting = Meeting::create(meetingObject(JSON("m1")));
    const auto t = transcript({{"Speaker A", "hi"}, {"Speaker_A", "again"}, {"Speaker B", "yo"}, {"Speaker A", "ok"}});
    meeting->updateSpeaker("Z", "gone");
    meeting->setSpeakers(t);
    const std::map<std::string, std::string> expected{{"A", "Ann"}, {"B", "Bob"}};
    EXPECT_EQ(meeting->speakers, expected);
    EXPECT_FALSE(meeting->transcription.has_value()); // not stored

    Meeting noMetadata("m2");
    noMetadata.setSpeakers(transcript({{"Speaker A", "hi"}, {"Guest", "hello"}}));
    const std::map<std::string, std::string> unnamed{{"A", ""}, {"Guest", ""}};
    EXPECT_EQ(noMetadata.speakers, unnamed);

    noMetadata.updateSpeaker("C", "Cleo");
    EXPECT_EQ(noMetadata.speakers.at("C"), "Cleo");
    noMetadata.setTranscription(t);
    EXPECT_EQ(noMetadata.speakers.at("C"), "Cleo"); // storing a transcript leaves names alone
}

TEST(Meeting, ReplacingSpeakerLabels) {
    Meeting meeting("m1");
    meeting.speakers = {{"A", "Ann"}, {"AB", "Abe"}, {"B", ""}, {"C", "Speaker A"}};
    const std::pair<const char*, const char*> table[] = {
        {"Speaker A said hi", "Ann said hi"},
        {"Speaker AB said hi", "Abe said hi"},
        {"Speaker AB and Speaker A.", "Abe and Ann."},
        {"Speaker B keeps a label", "Speaker B keeps a label"},
        {"Speaker_A keeps the underscore", "Speaker_A keeps the underscore"},
        {"Speaker C's name is not replaced again", "Speaker A's name is not replaced again"},
        {"speaker a", "speaker a"},
        {"Speaker ABC is unknown", "Speaker ABC is unknown"},
        {"", ""},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(meeting.replaceSpeakerLabels(in), out) << in;

    // Only a shorter label named: the longer one is left whole.
    Meeting onlyA("m2");
    onlyA.speakers = {{"A", "Ann"}};
    EXPECT_EQ(onlyA.replaceSpeakerLabels("Speaker AB, Speaker A"), "Speaker AB, Ann");
}

TEST(Meeting, SummaryDisplayText) {
    Meeting meeting("m1");
    EXPECT_TRUE(meeting.getSummaryAttributedString(14, true).isEmpty());
    meeting.setSummary(*decode<TranscriptionSummary>(JSON::parse(R"({"summary": []})")));
    EXPECT_TRUE(meeting.getSummaryAttributedString(14, true).isEmpty());

    meeting.setSummary(*decode<TranscriptionSummary>(JSON::parse(
        R"({"summary": [{"title": "Decisions", "content": "Speaker A ships"}, {"title": "Next", "content": "Speaker B follows"}]})")));
    meeting.speakers = {{"A", "Ann"}, {"B", ""}};
    const AttributedText text = meeting.getSummaryAttributedString(13, false);
    EXPECT_EQ(text.string, "Decisions\nAnn ships\n\nNext\nSpeaker B follows");
    ASSERT_EQ(text.runs.size(), 4u);
    EXPECT_EQ(text.runs[0].fontName, Meeting::boldFont);
    EXPECT_EQ(text.runs[1].fontName, Meeting::regularFont);
    EXPECT_EQ(text.runs[3].length, QString("Speaker B follows").size()); // only the separator was trimmed
    for (const auto& run : text.runs) {
        EXPECT_EQ(run.fontSize, 13);
        EXPECT_FALSE(run.foregroundColor.has_value());
    }
    qsizetype covered = 0;
    for (const auto& run : text.runs) {
        EXPECT_EQ(run.start, covered);
        covered += run.length;
    }
    EXPECT_EQ(covered, text.string.size());
}

TEST(Meeting, TranscriptDisplayText) {
    Meeting meeting("m1");
    EXPECT_TRUE(meeting.getTranscriptAttributedString(14, true).isEmpty());
    meeting.setTranscription(transcript({{"Speaker A", "Hello"}, {"Speaker_A", "Again"}, {"Guest", "Hi"}}));
    meeting.speakers = {{"A", "Ann"}};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const AttributedText text = meeting.getTranscriptAttributedString(14, true, english, QTimeZone::utc());
    EXPECT_EQ(text.string, "3:04:00 PM - Ann\nHello\n\n3:04:01 PM - Speaker_A\nAgain\n\n3:04:02 PM - Guest\nHi");
    EXPECT_EQ(text.runs.front().fontName, Meeting::regularFont);
    EXPECT_EQ(text.runs[1].fontName, Meeting::boldFont);
    for (const auto& run : text.runs) EXPECT_EQ(run.foregroundColor, Meeting::textColor);
    EXPECT_EQ(Meeting::textColor, (TextColor{0xD8, 0xD8, 0xD8, 0xFF}));
}

TEST(Meeting, IdentityIsTheId) {
    Meeting a("m1");
    Meeting b("m1");
    b.setNotes("different");
    b.updateSpeaker("A", "Ann");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Meeting>{}(a), std::hash<Meeting>{}(b));
    EXPECT_NE(a, Meeting("m2"));
}
