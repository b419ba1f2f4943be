// Records read straight from a JSON text must be the records read from the
// parsed `JSON` value of the same text, failures included.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/core/JSONDocument.h"
#include "VelmoraKit/domain/MeetingsRepository.h"
#include "VelmoraKit/domain/RecordCoding.h"
#include "VelmoraKit/domain/Transcription.h"
#include "VelmoraKit/system/VelmoraKit.h"

using namespace velmora;

namespace {

// Readable and unreadable meetings side by side: the page keeps the readable
// ones, a meeting without metadata and attendees one by one.
const char* kPage = R"({"transcripts": [
    {"id": "m1", "title": "Weekly sync", "state": "speech_analyzed",
     "started_at": "2024-03-01T10:00:00.000+0000", "ended_at": "2024-03-01T11:00:00.000+0000",
     "platform": "zoom", "audio_id": "a1", "notes_id": "", "source_id": null, "summary_id": 7,
     "calendar_event_id": "c1",
     "attendees": [{"id": "u1", "email": "ann@example.com", "name": "Ann \u00e9\ud83d\ude00",
                    "picture_url": "https://img.example/ann.png", "linkedin_url": "https://linkedin.com/in/ann",
                    "picture_urL": "https://wrong.example/", "nam": "x", "emaiL": "x@example.com"},
                   {"id": "u2", "email": "bob@example.com", "name": 5, "picture_url": "not a url",
                    "linkedin_url": ""},
                   {"id": "u3"}, {"id": 4, "email": "x@example.com"}, "someone", null,
                   {"id": "u5", "email": "eve@example.com", "id": "u6"}],
     "user_speakers": {"A": "Ann", "B": 5, "C": 1.5, "D": true, "E": null, "F": {"x": 1}, "G": [1],
                       "H": 123456789012345678901234567890, "A": "Anna"},
     "system_speakers": "none"},
    {"id": "m2", "title": "No state", "started_at": "2024-03-01T10:00:00.000+0000"},
    {"title": "No id"},
    {"id": 3, "title": "Id of another kind"},
    "a meeting",
    {"id": "m4", "title": "Bad end", "state": "summarized", "started_at": "2024-03-01T10:00:00.000+0000",
     "ended_at": "yesterday", "attendees": {}},
    {"id": "m5", "title": "Short", "state": "error", "started_at": "2024-03-01T10:00:00.000+0000",
     "ended_at": "2024-03-01T10:05:00.000+0000", "platform": "teams", "attendees": "none",
     "calendar_event_id": "c5", "calendar_event_iD": "wrong", "calendar_evenT_id": "wrong",
     "user_speakers": [], "title": "Renamed"}
]})";

// The text as a body with room after its bytes and as one without.
std::vector<QByteArray> bodiesOf(const std::string& text) {
    QByteArray roomy(text.data(), static_cast<qsizetype>(text.size()));
    roomy.reserve(roomy.size() + 256);
    EXPECT_TRUE(JSONDocument::hasPadding(roomy));
    QByteArray exact(text.data(), static_cast<qsizetype>(text.size()));
    exact.squeeze();
    EXPECT_FALSE(JSONDocument::hasPadding(exact));
    return {roomy, exact};
}

void expectSamePages(const std::string& text) {
    SCOPED_TRACE(text.substr(0, 60));
    const auto read = MeetingsRepository::meetingsOfData(text);
    const JSON value = JSON::parse(text);
    // Text that is no JSON object or array is none, as the backend client refuses it.
    ASSERT_EQ(read.has_value(), value.type() == JSON::Type::dictionary || value.type() == JSON::Type::array);
    const auto fromText = read.value_or(MeetingsRepository::Meetings());
    const auto fromValue = MeetingsRepository::meetingsOf(value);
    // A body with room after its bytes is read where it lies, one without is copied first: alike.
    for (const QByteArray& body : bodiesOf(text)) {
        const auto fromBody = MeetingsRepository::meetingsOfBody(body);
        ASSERT_EQ(fromBody.has_value(), read.has_value());
        ASSERT_EQ(fromBody.value_or(MeetingsRepository::Meetings()).size(), fromText.size());
        for (std::size_t i = 0; i < fromText.size(); ++i) EXPECT_EQ((*fromBody)[i]->metadata, fromText[i]->metadata);
    }
    ASSERT_EQ(fromText.size(), fromValue.size());
    for (std::size_t i = 0; i < fromText.size(); ++i) {
        EXPECT_EQ(fromText[i]->id(), fromValue[i]->id());
        EXPECT_EQ(fromText[i]->metadata, fromValue[i]->metadata) << fromText[i]->id();
        if (!fromText[i]->metadata || !fromValue[i]->metadata) continue;
        const auto& a = fromText[i]->metadata->attendees();
        const auto& b = fromValue[i]->metadata->attendees();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].name, b[k].name);
            EXPECT_EQ(a[k].picture.text(), b[k].picture.text());
            EXPECT_EQ(a[k].linkedin.text(), b[k].linkedin.text());
        }
        EXPECT_EQ(fromText[i]->metadata->userSpeakers(), fromValue[i]->metadata->userSpeakers());
    }
}

// Messages compared without their identifiers, which are drawn fresh on every read.
std::vector<TranscriptionMessage> withoutIds(std::vector<TranscriptionMessage> messages) {
    for (auto& m : messages) m.id.clear();
    return messages;
}

} // namespace

TEST(RecordsFromText, AMeetingsPageReadsAsFromItsValue) {
    const auto page = *MeetingsRepository::meetingsOfData(kPage);
    // m1, m2 (no metadata), m4 (no metadata) and m5.
    ASSERT_EQ(page.size(), 4u);
    ASSERT_TRUE(page[0]->metadata);
    EXPECT_FALSE(page[1]->metadata);
    ASSERT_TRUE(page[3]->metadata);
    EXPECT_EQ(page[3]->metadata->title(), "Renamed"); // a repeated key takes its last value
    const auto& attendees = page[0]->metadata->attendees();
    ASSERT_EQ(attendees.size(), 3u);
    EXPECT_EQ(attendees[0].name, "Ann \u00e9\U0001F600");
    EXPECT_EQ(attendees[0].picture.url(), QUrl("https://img.example/ann.png"));
    EXPECT_EQ(attendees[1].picture.url(), std::nullopt);
    EXPECT_EQ(attendees[1].linkedin.url(), std::nullopt);
    EXPECT_EQ(attendees[2].id, "u6");
    EXPECT_EQ(page[0]->metadata->userSpeakers().at("A"), "Anna");

    for (const std::string text : {std::string(kPage), std::string(R"({"transcripts": {}})"), std::string("{}"),
                                   std::string("[]"), std::string(R"({"transcripts": [1, 2]})"),
                                   std::string(R"({"transcripts": [)"), std::string("42"), std::string("not JSON")}) {
        expectSamePages(text);
    }
}

TEST(RecordsFromText, TranscriptsReadAsFromTheirValue) {
    const std::vector<std::string> texts = {
        R"({"messages": [
            {"duration": {"start": "2024-03-01T10:00:00.000+0000", "end": "2024-03-01T10:00:01.400+0000"},
             "from": {"name": "Speaker A"}, "payload": {"content": "Hello \"there\"\n\u00e9"}},
            {"duration": {"start": "s", "end": "e", "start": "s2"}, "from": {"name": "B", "extra": 1},
             "payload": {"content": ""}, "ignored": [1, 2]}]})",
        // Keys that differ from a known one in a single byte are other keys.
        R"({"messages": [{"duration": {"start": "s", "end": "e", "stArt": "x", "enD": "y"},
                          "from": {"name": "A", "namE": "B"}, "payload": {"content": "c", "contenT": "d"},
                          "durAtion": 5, "frOm": 5, "payloaD": 5}]})",
        R"({"messages": []})",
        R"({"messages": {}})",
        R"({})",
        R"([])",
        R"({"messages": [{"duration": {"start": "s"}, "from": {"name": "A"}, "payload": {"content": "c"}}]})",
        R"({"messages": [{"duration": {"start": "s", "end": "e"}, "from": {"name": 5}, "payload": {"content": "c"}}]})",
        R"({"messages": [{"duration": {"start": "s", "end": "e"}, "from": {"name": "A"}, "payload": null}]})",
        R"({"messages": [{"duration": {"start": "s", "end": "e"}, "from": {"name": "A"}}]})",
        R"({"messages": [null]})",
        R"({"messages": [)",
        "",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const auto fromText = Transcription::fromData(text);
        const auto fromValue = decode<Transcription>(JSON::parse(text));
        ASSERT_EQ(fromText.has_value(), fromValue.has_value());
        for (const QByteArray& body : bodiesOf(text)) {
            const auto fromBody = Transcription::fromBody(body);
            ASSERT_EQ(fromBody.has_value(), fromText.has_value());
            if (!fromBody) {
                EXPECT_EQ(fromBody.error(), fromText.error());
            } else {
                EXPECT_EQ(withoutIds(fromBody->messages), withoutIds(fromText->messages));
            }
        }
        if (!fromText) {
            EXPECT_EQ(fromText.error(), fromValue.error());
            continue;
        }
        EXPECT_EQ(withoutIds(fromText->messages), withoutIds(fromValue->messages));
        for (const auto& m : fromText->messages) EXPECT_EQ(m.id.size(), 16u);
    }
    const auto first = Transcription::fromData(texts[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->messages[1].duration.start, "s2");
    EXPECT_NE(first->messages[0].id, first->messages[1].id);
}

// A message identifier is twelve alphabet characters read as one big-endian
// number and written in base 62: reading it back gives those characters.
TEST(RecordsFromText, IdentifiersAreTwelveAlphabetCharactersInBaseSixtyTwo) {
    const std::string_view alphabet = VelmoraKit::Util::alphabet;
    std::set<std::string> seen;
    std::set<char> firstCharacters;
    for (int n = 0; n < 3000; ++n) {
        const std::string id(records::newIdentifier());
        ASSERT_EQ(id.size(), 16u);
        unsigned __int128 value = 0;
        for (char c : id) {
            const auto digit = alphabet.find(c);
            ASSERT_NE(digit, std::string_view::npos) << id;
            value = value * 62 + digit;
        }
        for (int i = 0; i < 12; ++i) {
            const char c = static_cast<char>(static_cast<std::uint8_t>(value >> (8 * (11 - i))));
            ASSERT_NE(alphabet.find(c), std::string_view::npos) << id << " character " << i;
        }
        ASSERT_EQ(value >> 96, 0u) << id;
        seen.insert(id);
        firstCharacters.insert(static_cast<char>(static_cast<std::uint8_t>(value >> 88)));
    }
    EXPECT_EQ(seen.size(), 3000u);
    EXPECT_EQ(firstCharacters.size(), 62u); // every character turns up in the leading place
}
