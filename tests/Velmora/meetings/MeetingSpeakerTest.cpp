#include <gtest/gtest.h>

#include <algorithm>

#include "Velmora/meetings/MeetingSpeaker.h"

namespace velmora::app {
namespace {

using Type = MeetingSpeaker::SpeakerType;
using Names = std::optional<std::string>;

MeetingSpeaker speaker(std::string label, Names user, Names system, std::string id = "s") {
    return MeetingSpeaker(std::move(id), std::move(label), std::move(user), std::move(system), std::nullopt);
}

TEST(MeetingSpeaker, KindFollowsTheNames) {
    EXPECT_EQ(speaker("Speaker A", "Alice", "Bob").type, Type::confirmed);
    EXPECT_EQ(speaker("Speaker A", std::nullopt, "Bob").type, Type::unconfirmed);
    EXPECT_EQ(speaker("Speaker A", std::nullopt, std::nullopt).type, Type::unknown);
    EXPECT_EQ(speaker("Speaker A", "", std::nullopt).type, Type::confirmed);
}

TEST(MeetingSpeaker, Letters) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Speaker A", "A"},   {"Speaker_B", "B"},        {"Speaker  C", "C"},      {"Speaker_a", "a"},
        {"Speaker AB", "AB"}, {"Speaker_A B", "B"},      {"Mary Smith", "Smith"},  {"Speaker", "NO_LETTER"},
        {"Speaker A B", "NO_LETTER"}, {"_A", "NO_LETTER"}, {"", "NO_LETTER"},
    };
    for (const auto& [label, letter] : cases) EXPECT_EQ(MeetingSpeaker::letter(label), letter) << '"' << label << '"';
}

TEST(MeetingSpeaker, UserSpeakersMapKeepsTheLastNameOfEachLetter) {
    EXPECT_EQ(MeetingSpeaker::userSpeakersMap({speaker("Speaker A", "Alice", std::nullopt), speaker("Speaker B", std::nullopt, "Bob"),
                                               speaker("Speaker_A", "Ann", std::nullopt)}),
              (std::map<std::string, std::string>{{"A", "Ann"}}));
    EXPECT_TRUE(MeetingSpeaker::userSpeakersMap({}).empty());
    EXPECT_TRUE(MeetingSpeaker::userSpeakersMap({speaker("Speaker B", std::nullopt, "Bob")}).empty());
    EXPECT_EQ(MeetingSpeaker::userSpeakersMap({speaker("Guest", "Gina", std::nullopt), speaker("Host", "Gil", std::nullopt)}),
              (std::map<std::string, std::string>{{"NO_LETTER", "Gil"}}));
}

TEST(MeetingSpeaker, OrderIsByUserThenSuggestedName) {
    std::vector<MeetingSpeaker> list{speaker("Speaker B", "Bob", std::nullopt), speaker("Speaker A", std::nullopt, "Alice"),
                                     speaker("Speaker C", std::nullopt, std::nullopt)};
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list[0].label, "Speaker C");
    EXPECT_EQ(list[1].label, "Speaker A");
    EXPECT_EQ(list[2].label, "Speaker B");

    EXPECT_EQ(speaker("Speaker A", "Al", "Bert").sortKey(), "AlBert");
    EXPECT_TRUE(speaker("Speaker B", "Al", std::nullopt) < speaker("Speaker A", "Al", "Bert"));
    // Case-sensitive scalar order: capitals first.
    EXPECT_TRUE(speaker("x", "Zed", std::nullopt) < speaker("y", "alice", std::nullopt));
    // Canonically equivalent spellings sort as equal.
    const auto composed = speaker("x", "\xC3\xA9", std::nullopt);   // é
    const auto decomposed = speaker("y", "e\xCC\x81", std::nullopt); // e + combining acute
    EXPECT_FALSE(composed < decomposed);
    EXPECT_FALSE(decomposed < composed);
    EXPECT_EQ(composed.searchableText(), composed.sortKey());
}

TEST(MeetingSpeaker, IdentityEqualityAndHash) {
    const auto a = speaker("Speaker A", "Alice", std::nullopt, "one");
    const auto b = speaker("Speaker A", "Alice", std::nullopt, "two");
    EXPECT_NE(a, b);
    EXPECT_NE(hashValue(a), hashValue(b));
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    auto renamed = a;
    renamed.userProvidedLabel = "Alicia";
    EXPECT_NE(renamed, a);
    EXPECT_EQ(a, speaker("Speaker A", "Alice", std::nullopt, "one"));
    EXPECT_EQ(hashValue(a), hashValue(speaker("Speaker A", "Alice", std::nullopt, "one")));
    // Absent and empty names hash apart.
    EXPECT_NE(hashValue(speaker("x", "", std::nullopt)), hashValue(speaker("x", std::nullopt, std::nullopt)));
}

TEST(MeetingSpeaker, JSONForm) {
    MeetingSpeaker s("id1", "Speaker A", "Alice", std::nullopt, QUrl("https://x.io/a.png"));
    const JSON json = s.toJSON();
    EXPECT_EQ(json["type"].stringValue(), "confirmed");
    EXPECT_FALSE(json["systemProvidedLabel"].exists());
    auto back = MeetingSpeaker::fromJSON(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);

    auto withNulls = MeetingSpeaker::fromJSON(JSON::parse(R"({"id":"i","label":"L","type":"unknown","image":null,"userProvidedLabel":null})"));
    ASSERT_TRUE(withNulls);
    EXPECT_FALSE(withNulls->image);
    const std::vector<const char*> refused{
        R"({"label":"L","type":"unknown"})",
        R"({"id":"i","label":"L","type":"sure"})",
        R"({"id":"i","label":"L","type":"unknown","image":"http://[bad"})",
        R"({"id":"i","label":3,"type":"unknown"})",
        R"({"id":"i","label":"L","type":"unknown","systemProvidedLabel":5})",
    };
    for (const char* text : refused) EXPECT_FALSE(MeetingSpeaker::fromJSON(JSON::parse(text))) << text;
}

} // namespace
} // namespace velmora::app
