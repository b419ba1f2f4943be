#include <gtest/gtest.h>

#include <set>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/Transcription.h"
#include "VelmoraKit/domain/TranscriptionSummary.h"

using namespace velmora;

namespace {

const char* kTranscript = R"({"messages": [
  {"id": "ignored", "duration": {"start": "2024-03-05T14:07:09.000+0000", "end": "2024-03-05T14:07:12.000+0000"},
   "from": {"name": "Speaker A"}, "payload": {"content": "Hello"}, "extra": 1},
  {"duration": {"start": "2024-03-05T14:07:12.000+0000", "end": "2024-03-05T14:07:15.000+0000"},
   "from": {"name": "Speaker B"}, "payload": {"content": "Hi"}}
]})";

bool isBase62(std::string_view id) {
    return std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

TranscriptionMessage message(const std::string& start) {
    auto m = decode<TranscriptionMessage>(JSON::parse(R"({"duration": {"start": ")" + start +
                                                      R"(", "end": "x"}, "from": {"name": "A"}, "payload": {"content": "c"}})"));
    EXPECT_TRUE(m.has_value());
    return *m;
}

} // namespace

TEST(Transcription, DecodesWithFreshIdsAndEncodesWithoutThem) {
    auto first = decode<Transcription>(JSON::parse(kTranscript));
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->messages.size(), 2u);
    EXPECT_EQ(first->messages[0].from.name, "Speaker A");
    EXPECT_EQ(first->messages[1].payload.content, "Hi");
    for (const auto& m : first->messages) {
        EXPECT_EQ(m.id.size(), 16u); // generateBase62(12)
        EXPECT_TRUE(isBase62(m.id));
        EXPECT_NE(m.id, "ignored");
    }
    EXPECT_NE(first->messages[0].id, first->messages[1].id);

    const JSON encoded = encode(*first);
    EXPECT_FALSE((encoded["messages", 0, "id"].exists()));
    EXPECT_EQ((encoded["messages", 0, "duration", "start"].stringValue()), "2024-03-05T14:07:09.000+0000");

    auto again = decode<Transcription>(encoded);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first); // same spans
    EXPECT_NE(again->messages[0].id, first->messages[0].id);
    EXPECT_NE(std::hash<Transcription>{}(*again), std::hash<Transcription>{}(*first));
}

TEST(Transcription, DecodingFailuresFailTheWholeTranscript) {
    const char* bad[] = {
        "{}",
        R"({"messages": {}})",
        R"({"messages": [{"duration": {"start": "s"}, "from": {"name": "A"}, "payload": {"content": "c"}}]})",
        R"({"messages": [{"duration": {"start": "s", "end": "e"}, "from": {"name": 5}, "payload": {"content": "c"}}]})",
        R"({"messages": [{"duration": {"start": "s", "end": "e"}, "from": {"name": "A"}, "payload": null}]})",
    };
    for (const char* text : bad) EXPECT_FALSE(decode<Transcription>(JSON::parse(text)).has_value()) << text;
    auto empty = decode<Transcription>(JSON::parse(R"({"messages": []})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->messages.empty());
}

TEST(Transcription, MessagesAreEqualBySpanOnly) {
    auto a = message("2024-03-05T14:07:09.000+0000");
    auto b = a;
    b.from.name = "someone else";
    b.payload.content = "other";
    b.id = "different";
    EXPECT_EQ(a, b);
    auto c = a;
    c.duration.start = "2024-03-05T14:07:10.000+0000";
    EXPECT_NE(a, c);
    EXPECT_NE(std::hash<TranscriptionMessage>{}(a), std::hash<TranscriptionMessage>{}(b));
}

TEST(Transcription, StartTimeForDisplay) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    const std::pair<const char*, const char*> table[] = {
        {"2024-03-05T14:07:09.000+0000", "2:07:09 PM"},
        {"2024-03-05T00:00:05.000+0000", "12:00:05 AM"},
        {"2024-03-05T12:30:00.000+0000", "12:30:00 PM"},
        {"2024-03-05T16:07:09.000+0200", "2:07:09 PM"},
        {"2024-03-05T14:07:09+0000", ""},
        {"", ""},
        {"yesterday", ""},
    };
    for (const auto& [start, shown] : table) {
        EXPECT_EQ(message(start).getFormattedMeetingDetailsTime(english, utc), shown) << start;
    }
    // A non-English user locale does not change how the timestamp is read.
    EXPECT_FALSE(message("2024-03-05T14:07:09.000+0000")
                     .getFormattedMeetingDetailsTime(QLocale(QLocale::Arabic, QLocale::SaudiArabia), utc)
                     .empty());
}

TEST(TranscriptionSummary, DecodesSectionsWithFreshIds) {
    const JSON json = JSON::parse(R"({"summary": [{"id": "x", "title": "Decisions", "content": "Ship it"},
                                                   {"title": "Next", "content": "Speaker B follows up"}]})");
    auto first = decode<TranscriptionSummary>(json);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->summary.size(), 2u);
    EXPECT_EQ(first->summary[0].title, "Decisions");
    EXPECT_NE(first->summary[0].id, "x");
    std::set<std::string> ids;
    for (const auto& s : first->summary) {
        EXPECT_EQ(s.id.size(), 16u);
        EXPECT_TRUE(isBase62(s.id));
        ids.insert(s.id);
    }
    EXPECT_EQ(ids.size(), 2u);

    const JSON encoded = encode(*first);
    EXPECT_EQ(encoded, JSON::parse(R"({"summary": [{"title": "Decisions", "content": "Ship it"},
                                                   {"title": "Next", "content": "Speaker B follows up"}]})"));
    auto again = decode<TranscriptionSummary>(encoded);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(*again, *first); // ids take part in equality
    EXPECT_EQ(*first, *first);
    EXPECT_EQ(std::hash<TranscriptionSummary>{}(*first), std::hash<TranscriptionSummary>{}(TranscriptionSummary(*first)));
}

TEST(TranscriptionSummary, OneBadSectionFailsTheSummary) {
    const char* bad[] = {
        "{}",
        R"({"summary": [{"title": "t"}]})",
        R"({"summary": [{"title": 5, "content": "c"}]})",
        R"({"summary": [{"title": "t", "content": "c"}, null]})",
    };
    for (const char* text : bad) EXPECT_FALSE(decode<TranscriptionSummary>(JSON::parse(text)).has_value()) << text;
    auto empty = decode<TranscriptionSummary>(JSON::parse(R"({"summary": []})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->summary.empty());
}
