#include <gtest/gtest.h>

#include "VelmoraKit/domain/Meeting.h"
#include "DomainTestHelpers.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using Metadata = Meeting::Metadata;

namespace {

JSON complete() {
    return JSON::parse(R"({
        "id": "m1", "title": "Weekly sync", "state": "speech_analyzed",
        "started_at": "2024-03-01T10:00:00.000+0000", "ended_at": "2024-03-01T11:00:00.000+0000",
        "platform": "zoom", "audio_id": "a1", "notes_id": "", "source_id": "s1", "summary_id": "sum1",
        "calendar_event_id": "c1",
        "attendees": [{"id": "u1", "email": "ann@example.com", "name": "Ann",
                       "picture_url": "https://img.example/ann.png", "linkedin_url": "https://linkedin.com/in/ann"}],
        "user_speakers": {"A": "Ann"}, "system_speakers": {"A": "Bot", "B": "Bob"}})");
}

JSON with(std::string_view key, const JSON& value) {
    JSON json = complete();
    json.set({key}, value);
    return json;
}

JSON without(std::string_view key) {
    JSON json = JSON::makeDictionary({});
    complete().forEachMember([&](std::string_view k, const JSON& v) {
        if (k != key) json.set({k}, v);
    });
    return json;
}

} // namespace

TEST(MeetingMetadata, ParsesEveryMember) {
    auto m = Metadata::create(complete());
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->title(), "Weekly sync");
    EXPECT_EQ(m->state(), Metadata::State::speech_analyzed);
    EXPECT_EQ(m->platform(), Meeting::Platform(Meeting::Platform::zoom));
    EXPECT_EQ(m->startedAt(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()));
    EXPECT_EQ(m->endedAt(), QDateTime(QDate(2024, 3, 1), QTime(11, 0), QTimeZone::utc()));
    EXPECT_EQ(m->audioId(), "a1");
    EXPECT_EQ(m->notesId(), ""); // empty counts as present
    EXPECT_EQ(m->calendarEventId(), "c1");
    ASSERT_EQ(m->attendees().size(), 1u);
    EXPECT_EQ(m->attendees()[0].picture.url(), QUrl("https://img.example/ann.png"));
    EXPECT_EQ(m->userSpeakers().at("A"), "Ann");
    EXPECT_EQ(m->systemSpeakers().size(), 2u);
}

TEST(MeetingMetadata, FirstMissingRequiredMemberIsLoggedOnce) {
    struct Case {
        JSON json;
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {JSON::makeDictionary({{"id", "m1"}}), "meetingTranscriptionMissingTitle", "meeting transcription missing title"},
        {with("title", JSON(5)), "meetingTranscriptionMissingTitle", "meeting transcription missing title"},
        {with("state", JSON("Summarized")), "meetingTranscriptionMissingStatus", "meeting transcription missing status"},
        {with("state", JSON("done")), "meetingTranscriptionMissingStatus", "meeting transcription missing status"},
        {without("state"), "meetingTranscriptionMissingStatus", "meeting transcription missing status"},
        {with("started_at", JSON("2024-03-01T10:00:00+0000")), "meetingTranscriptionMissingStartAt",
         "meeting transcription missing start at"},
        {with("started_at", JSON(1709287200)), "meetingTranscriptionMissingStartAt", "meeting transcription missing start at"},
        {without("ended_at"), "meetingTranscriptionMissingEndAt", "meeting transcription missing end at"},
    };
    const char* keys[] = {"meetingTranscriptionMissingTitle", "meetingTranscriptionMissingStatus",
                          "meetingTranscriptionMissingStartAt", "meetingTranscriptionMissingEndAt"};
    for (const auto& c : cases) {
        std::map<std::string, int> before;
        for (const char* k : keys) before[k] = countLogged(k);
        EXPECT_FALSE(Metadata::create(c.json).has_value()) << c.key;
        for (const char* k : keys) EXPECT_EQ(countLogged(k) - before[k], std::string(k) == c.key ? 1 : 0) << c.key << " " << k;
        EXPECT_TRUE(wasLogged(c.key, c.message));
    }
}

TEST(MeetingMetadata, LenientOptionalMembers) {
    EXPECT_TRUE(Metadata::create(with("title", JSON(""))).has_value());

    auto endBeforeStart = Metadata::create(with("ended_at", JSON("2024-03-01T09:00:00.000+0000")));
    ASSERT_TRUE(endBeforeStart.has_value());
    EXPECT_LT(endBeforeStart->endedAt(), endBeforeStart->startedAt());

    for (const JSON& platform : {JSON("Zoom"), JSON("teams"), JSON(1), JSON()}) {
        auto m = Metadata::create(with("platform", platform));
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->platform(), std::nullopt);
    }
    auto numeric = Metadata::create(with("audio_id", JSON(123)));
    ASSERT_TRUE(numeric.has_value());
    EXPECT_EQ(numeric->audioId(), std::nullopt);

    const int attendeeErrors = countLogged("failDecodeMeetingAttendee");
    for (const JSON& attendees : {JSON::makeDictionary({}), JSON("x"), JSON()}) {
        auto m = Metadata::create(with("attendees", attendees));
        ASSERT_TRUE(m.has_value());
        EXPECT_TRUE(m->attendees().empty());
    }
    EXPECT_EQ(countLogged("failDecodeMeetingAttendee"), attendeeErrors);
}

TEST(MeetingMetadata, UnreadableAttendeesAreDroppedOneByOne) {
    const int before = countLogged("failDecodeMeetingAttendee");
    auto m = Metadata::create(with("attendees", JSON::parse(R"([
        {"id": "u1", "email": "ann@example.com"},
        {"id": "u2"},
        "bob@example.com",
        {"id": 3, "email": "c@example.com"},
        {"id": "u5", "email": "e@example.com", "name": null, "picture_url": "", "linkedin_url": 7}
    ])")));
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->attendees().size(), 2u);
    EXPECT_EQ(m->attendees()[0].id, "u1");
    EXPECT_EQ(m->attendees()[0].name, std::nullopt);
    EXPECT_EQ(m->attendees()[1].id, "u5");
    EXPECT_EQ(m->attendees()[1].picture.url(), std::nullopt);
    EXPECT_EQ(m->attendees()[1].linkedin.url(), std::nullopt);
    EXPECT_EQ(countLogged("failDecodeMeetingAttendee") - before, 3);
    EXPECT_TRUE(loggedContaining("failed to decode velmora meeting attendee: "));
}

TEST(MeetingMetadata, SpeakerNamesTakeTheTextOfAnyValue) {
    auto m = Metadata::create(with("user_speakers", JSON::parse(R"({"A": "Ann", "B": 2, "C": true, "D": null, "E": [1]})")));
    ASSERT_TRUE(m.has_value());
    const std::map<std::string, std::string> expected{{"A", "Ann"}, {"B", "2"}, {"C", "true"}, {"D", ""}, {"E", ""}};
    EXPECT_EQ(m->userSpeakers(), expected);
    for (const JSON& v : {JSON::parse("[1]"), JSON()}) {
        auto n = Metadata::create(with("system_speakers", v));
        ASSERT_TRUE(n.has_value());
        EXPECT_TRUE(n->systemSpeakers().empty());
    }
}

TEST(MeetingMetadata, EqualityIgnoresMemberOrder) {
    JSON reordered = JSON::makeDictionary({});
    std::vector<std::pair<std::string, JSON>> members;
    complete().forEachMember([&](std::string_view k, const JSON& v) { members.emplace_back(std::string(k), v); });
    for (auto it = members.rbegin(); it != members.rend(); ++it) reordered.set({it->first}, it->second);

    auto a = Metadata::create(complete());
    auto b = Metadata::create(reordered);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(std::hash<Metadata>{}(*a), std::hash<Metadata>{}(*b));
    auto c = Metadata::create(with("title", JSON("Other")));
    EXPECT_NE(*a, *c);
}

TEST(MeetingMetadata, MeetingTimeForDisplay) {
    auto m = Metadata::create(with("started_at", JSON("2024-03-01T18:00:00.000+0000")).merged(
        JSON::makeDictionary({{"ended_at", "2024-03-01T19:00:00.000+0000"}})).value());
    ASSERT_TRUE(m.has_value());
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::string text = m->getFormattedMeetingTime(english, QTimeZone("America/Los_Angeles"));
    EXPECT_EQ(text, "FRIDAY, MARCH 1, 2024 | 10:00 AM to 11:00 AM PST");
}

TEST(MeetingMetadata, TimestampsReadTheSameInAnyUserLocale) {
    const QLocale previous;
    for (const QLocale& locale : {QLocale(QLocale::Thai, QLocale::Thailand), QLocale(QLocale::Arabic, QLocale::Egypt),
                                  QLocale(QLocale::Japanese, QLocale::Japan)}) {
        QLocale::setDefault(locale);
        auto m = Metadata::create(complete());
        ASSERT_TRUE(m.has_value()) << locale.name().toStdString();
        EXPECT_EQ(m->startedAt(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()));
    }
    QLocale::setDefault(previous);
}
