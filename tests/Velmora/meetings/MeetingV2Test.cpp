#include <gtest/gtest.h>

#include "Velmora/meetings/MeetingV2.h"

namespace velmora::app {
namespace {

using Kind = MeetingV2::DecodingError::Kind;

// The six required members, with `extra` members added or replacing them.
JSON record(std::initializer_list<std::pair<std::string_view, JSON>> extra = {}, std::vector<std::string> without = {}) {
    JSON json = JSON::makeDictionary({{"id", "m1"},
                                      {"title", "Weekly sync"},
                                      {"manual", false},
                                      {"state", "summarized"},
                                      {"started_at", "2024-03-05T15:07:00.000+0000"},
                                      {"ended_at", "2024-03-05T16:09:05.000+0100"}});
    for (const auto& [k, v] : extra) json.set({k}, v);
    auto members = json.dictionaryValue();
    JSON out = JSON::makeDictionary({});
    for (const auto& [k, v] : members) {
        if (std::find(without.begin(), without.end(), k) == without.end()) out.set({k}, v);
    }
    return out;
}

TEST(MeetingV2, OnlyTheRequiredMembersDecodeWithEveryFallback) {
    auto m = MeetingV2::decode(record());
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->id, "m1");
    EXPECT_EQ(m->title, "Weekly sync");
    EXPECT_FALSE(m->manual);
    EXPECT_EQ(m->state, MeetingV2::State::summarized);
    EXPECT_EQ(m->platform, MeetingPlatform::all);
    EXPECT_EQ(m->startedAt.toSecsSinceEpoch(), 1709651220);
    // The offset written in the text fixes the instant: 16:09:05 at +0100 is 15:09:05 UTC.
    EXPECT_EQ(m->endedAt.toSecsSinceEpoch() - m->startedAt.toSecsSinceEpoch(), 125);
    EXPECT_FALSE(m->audioId || m->sourceId || m->summaryId || m->notesId || m->calendarEventId);
    EXPECT_FALSE(m->userSpeakers || m->systemSpeakers || m->attendees);
    EXPECT_TRUE(m->speakerLabels.empty());
}

TEST(MeetingV2, EveryOptionalMemberIsRead) {
    auto m = MeetingV2::decode(record({{"platform", "microsoft_teams2"},
                                       {"audio_id", "a1"},
                                       {"source_id", "s1"},
                                       {"summary_id", "y1"},
                                       {"notes_id", ""},
                                       {"calendar_event_id", "c1"},
                                       {"user_speakers", JSON::makeDictionary({{"A", "Alice"}})},
                                       {"system_speakers", JSON::makeDictionary({})},
                                       {"speaker_labels", JSON::makeArray({"Speaker A", "Speaker_B"})},
                                       {"attendees", JSON::makeArray({JSON::makeDictionary({{"id", "p1"}, {"email", "a@x.io"}, {"name", nullptr}}),
                                                                      JSON::makeDictionary({{"id", "p2"}, {"email", "b@x.io"}, {"name", "Bo"}})})},
                                       {"unknown_member", 5}}));
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->platform, MeetingPlatform::microsoft_teams2);
    EXPECT_EQ(m->audioId, "a1");
    EXPECT_EQ(m->sourceId, "s1");
    EXPECT_EQ(m->summaryId, "y1");
    EXPECT_EQ(m->notesId, "");
    EXPECT_EQ(m->calendarEventId, "c1");
    EXPECT_EQ(m->userSpeakers, (std::map<std::string, std::string>{{"A", "Alice"}}));
    // An empty object is an empty map, not an absent one.
    ASSERT_TRUE(m->systemSpeakers);
    EXPECT_TRUE(m->systemSpeakers->empty());
    EXPECT_EQ(m->speakerLabels, (std::vector<std::string>{"Speaker A", "Speaker_B"}));
    ASSERT_TRUE(m->attendees);
    EXPECT_EQ(*m->attendees, (std::vector<MeetingV2::Attendant>{{"p1", "a@x.io", std::nullopt}, {"p2", "b@x.io", "Bo"}}));
}

TEST(MeetingV2, OptionalMembersFallBackAsAWhole) {
    struct Case {
        const char* name;
        std::pair<std::string_view, JSON> member;
        std::function<bool(const MeetingV2&)> fellBack;
    };
    const std::vector<Case> cases{
        {"platform no case", {"platform", "teams"}, [](auto& m) { return m.platform == MeetingPlatform::all; }},
        {"platform null", {"platform", nullptr}, [](auto& m) { return m.platform == MeetingPlatform::all; }},
        {"platform number", {"platform", 3}, [](auto& m) { return m.platform == MeetingPlatform::all; }},
        {"audio id number", {"audio_id", 123}, [](auto& m) { return !m.audioId; }},
        {"user speakers with a number",
         {"user_speakers", JSON::makeDictionary({{"A", "Alice"}, {"B", 2}})},
         [](auto& m) { return !m.userSpeakers; }},
        {"system speakers an array", {"system_speakers", JSON::makeArray({"x"})}, [](auto& m) { return !m.systemSpeakers; }},
        {"labels null", {"speaker_labels", nullptr}, [](auto& m) { return m.speakerLabels.empty(); }},
        {"labels with a number", {"speaker_labels", JSON::makeArray({"Speaker A", 1})}, [](auto& m) { return m.speakerLabels.empty(); }},
        {"attendee without email",
         {"attendees", JSON::makeArray({JSON::makeDictionary({{"id", "p1"}, {"email", "a@x.io"}}), JSON::makeDictionary({{"id", "p2"}})})},
         [](auto& m) { return !m.attendees; }},
        {"attendee name a number",
         {"attendees", JSON::makeArray({JSON::makeDictionary({{"id", "p1"}, {"email", "a@x.io"}, {"name", 4}})})},
         [](auto& m) { return !m.attendees; }},
    };
    for (const auto& c : cases) {
        auto m = MeetingV2::decode(record({c.member}));
        ASSERT_TRUE(m) << c.name << ": " << m.error().text();
        EXPECT_TRUE(c.fellBack(*m)) << c.name;
    }
}

TEST(MeetingV2, RequiredMembersFailTheRecordNamingTheMember) {
    struct Case {
        const char* name;
        JSON json;
        Kind kind;
        std::string path;
        std::string description; // checked when not empty
    };
    const std::vector<Case> cases{
        {"state done", record({{"state", "done"}}), Kind::dataCorrupted, "state", ""},
        {"state capitalised", record({{"state", "Summarized"}}), Kind::dataCorrupted, "state", ""},
        {"state trailing blank", record({{"state", "summarized "}}), Kind::dataCorrupted, "state", ""},
        {"state missing", record({}, {"state"}), Kind::keyNotFound, "state", ""},
        {"state null", record({{"state", nullptr}}), Kind::valueNotFound, "state", ""},
        {"manual as text", record({{"manual", "true"}}), Kind::typeMismatch, "manual", ""},
        {"id a number", record({{"id", 7}}), Kind::typeMismatch, "id", ""},
        {"title missing", record({}, {"title"}), Kind::keyNotFound, "title", ""},
        {"started_at a word", record({{"started_at", "yesterday"}}), Kind::typeMismatch, "started_at",
         "failed to parse started at into Date"},
        {"ended_at without milliseconds", record({{"ended_at", "2024-03-05T16:09:05+0000"}}), Kind::typeMismatch, "ended_at", ""},
        {"start named in camel case", record({{"startedAt", "2024-03-05T15:07:00.000+0000"}}, {"started_at"}), Kind::keyNotFound,
         "started_at", ""},
    };
    for (const auto& c : cases) {
        auto m = MeetingV2::decode(c.json);
        ASSERT_FALSE(m) << c.name;
        EXPECT_EQ(m.error().kind, c.kind) << c.name;
        EXPECT_EQ(m.error().codingPath, std::vector<std::string>{c.path}) << c.name;
        if (!c.description.empty()) {
            EXPECT_EQ(m.error().description, c.description) << c.name;
        }
    }
    EXPECT_FALSE(MeetingV2::decode(JSON("text")));
    EXPECT_FALSE(MeetingV2::decode(JSON::makeArray({record()})));
}

TEST(MeetingV2, StatesReadAndWriteTheirRawValues) {
    for (auto state : {MeetingV2::State::unstarted, MeetingV2::State::transcribing, MeetingV2::State::transcribed,
                       MeetingV2::State::summarizing, MeetingV2::State::summarized, MeetingV2::State::speech_analyzed,
                       MeetingV2::State::error}) {
        EXPECT_EQ(MeetingV2::stateFromRaw(MeetingV2::rawValue(state)), state);
        auto m = MeetingV2::decode(record({{"state", std::string(MeetingV2::rawValue(state))}}));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->state, state);
    }
    EXPECT_EQ(MeetingV2::rawValue(MeetingV2::State::speech_analyzed), "speech_analyzed");
}

} // namespace
} // namespace velmora::app
