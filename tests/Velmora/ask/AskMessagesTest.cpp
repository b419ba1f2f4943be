// Chat messages, answers and their sources as the backend's JSON gives them
// and as the chat makes them.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "AskTestSupport.h"
#include "Platform/sim/SimulatedClock.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "VelmoraKit/cloud/StreamedText.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Kind = DecodingError::Kind;
using State = VelmoraResponseMessage::RequestState;

namespace {

std::expected<std::shared_ptr<VelmoraResponseMessage>, DecodingError> answer(const std::string& text) {
    return VelmoraResponseMessage::decode(JSON::parse(text));
}

VelmoraResponseSource source(const std::string& id, const std::string& title) {
    VelmoraResponseSource s;
    s.id = id;
    s.title = title;
    return s;
}

TEST(AskMessages, MadeLocallyTrimmedWithANewIdTheUsersOwnerAndThePlatformClocksTime) {
    // Dated as answer ages and thread times are read: by the platform clock, not the machine's.
    auto clock = std::make_shared<platform::sim::SimulatedClock>();
    platform::Clock::install(clock);
    clock->freeze();
    const QDateTime then = QDateTime::fromString("2031-02-03T04:05:06Z", Qt::ISODate);
    clock->set(then);
    VelmoraResponseMessage a("  Hello\n", {}, State::started);
    platform::Clock::install(nullptr);
    EXPECT_EQ(a.text.value(), "Hello");
    EXPECT_EQ(a.from, AskVelmoraMessage::From::velmora);
    EXPECT_EQ(a.owner, (AskVelmoraMessage::Owner{"", true}));
    EXPECT_EQ(a.date, then);
    EXPECT_EQ(a.requestState.value(), State::started);
    // Base-62 ids of one generator call (16 characters for 12 random bytes).
    EXPECT_EQ(a.id.size(), VelmoraKit::Util::generateBase62(12).size());
    EXPECT_EQ(a.id.find_first_not_of(VelmoraKit::Util::alphabet), std::string::npos);

    VelmoraResponseMessage blank(" \n\t ", {}, State::started);
    EXPECT_EQ(blank.text.value(), "");
    EXPECT_NE(blank.id, a.id);

    UserMessage q(VmTextFieldQuery::plain(" Why?"));
    EXPECT_EQ(q.text.value(), "Why?");
    EXPECT_EQ(q.from, AskVelmoraMessage::From::user);
    EXPECT_EQ(q.vmTextFieldReference.text, " Why?");
}

TEST(AskMessages, DecodingReadsTheCommonMembersAndTheOwnerNeverFailsAMessage) {
    struct Case {
        const char* what;
        std::string json;
        bool decodes;
        AskVelmoraMessage::Owner owner = {};
        std::string failure = ""; // the error's description when it fails
    };
    auto with = [](const std::string& replace) {
        return R"({"id": "m1", "text": "  kept as sent", "role": "assistant", "date": "2024-05-01T10:00:00Z", "sources": [])" +
               replace + "}";
    };
    const Case cases[] = {
        {"a full owner", with(R"(, "owner": {"name": "Bo", "is_me": false})"), true, {"Bo", false}},
        {"owner without is_me", with(R"(, "owner": {"name": "Bo"})"), true, {"", true}},
        {"null owner", with(R"(, "owner": null)"), true, {"", true}},
        {"string owner", with(R"(, "owner": "Bo")"), true, {"", true}},
        {"owner of wrong types", with(R"(, "owner": {"name": 1, "is_me": "no"})"), true, {"", true}},
        {"no owner key", with(""), false, {}, "keyNotFound at owner: No value associated with key \"owner\""},
        {"fractional seconds",
         R"({"id": "m1", "text": "t", "role": "velmora", "date": "2024-05-01T10:00:00.500Z", "owner": null, "sources": []})", false, {},
         "typeMismatch at date: expected date 2024-05-01T10:00:00.500Z to be in iso8601 date format but it was not"},
        {"unknown role", R"({"id": "m1", "text": "t", "role": "system", "date": "2024-05-01T10:00:00Z", "owner": null, "sources": []})",
         false},
        {"text not a string", R"({"id": "m1", "text": 5, "role": "velmora", "date": "2024-05-01T10:00:00Z", "owner": null, "sources": []})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = answer(c.json);
        ASSERT_EQ(m.has_value(), c.decodes);
        if (!c.decodes) {
            if (!c.failure.empty()) {
                EXPECT_EQ(m.error().description(), c.failure);
            }
            continue;
        }
        EXPECT_EQ((*m)->owner, c.owner);
        EXPECT_EQ((*m)->text.value(), "  kept as sent");
        EXPECT_EQ((*m)->from, AskVelmoraMessage::From::assistant);
        EXPECT_EQ((*m)->requestState.value(), State::ended);
    }
}

TEST(AskMessages, DatesWithAZoneOffsetReadAsTheSameInstant) {
    auto z = answer(messageJSON("a", "velmora", "t", "2024-05-01T10:00:00Z"));
    auto offset = answer(messageJSON("b", "onboarding", "t", "2024-05-01T12:00:00+02:00"));
    ASSERT_TRUE(z && offset);
    EXPECT_EQ((*z)->date, (*offset)->date);
    for (const char* bad : {"2024-05-01", "2024-05-01 10:00:00Z", "2024-05-01T10:00:00", "2024-05-01T10:00:00+0200",
                            "2024-02-30T10:00:00Z"}) {
        EXPECT_FALSE(answer(messageJSON("c", "velmora", "t", bad))) << bad;
    }
}

TEST(AskMessages, ToJSONCarriesTheRoleAsFromAndTheLocalTime) {
    VelmoraResponseMessage a("", {}, State::started);
    const JSON json = a.toJSON();
    EXPECT_EQ(json.memberCount(), 3u);
    EXPECT_EQ(json["from"].stringValue(), "velmora");
    EXPECT_EQ(json["text"].stringValue(), "");
    EXPECT_EQ(json["date"].stringValue(), iso8601(a.date));
    EXPECT_EQ(readISO8601(json["date"].stringValue()), a.date.addMSecs(-a.date.time().msec()));
}

TEST(AskMessages, EqualByIdAndEverySetTextIsHeard) {
    auto one = answer(messageJSON("same", "velmora", "one", "2024-05-01T10:00:00Z"));
    auto two = answer(messageJSON("same", "velmora", "two", "2024-05-01T11:00:00Z"));
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(**one == **two);

    std::vector<std::string> heard;
    auto sub = (*one)->text.sink([&](const std::string& t) { heard.push_back(t); });
    (*one)->setText("one");
    (*one)->setText(" x ");
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "one", " x "}));
}

TEST(AskMessages, UserMessageDecodesItsTextAsAPlainQuery) {
    auto q = UserMessage::decode(JSON::parse(messageJSON("u1", "user", " What about reference_0?", "2024-05-01T10:00:00Z")));
    ASSERT_TRUE(q);
    const auto& query = (*q)->vmTextFieldReference;
    EXPECT_EQ(query.text, " What about reference_0?");
    EXPECT_EQ(query.referenceText, query.text);
    EXPECT_TRUE(query.references.empty());
    ASSERT_EQ(query.originalInput.size(), 1u);
    EXPECT_EQ(std::get<VmTextFieldQuery::TextPiece>(query.originalInput[0]).text, query.text);

    EXPECT_FALSE(UserMessage::decode(JSON::parse(R"({"id": "u", "role": "user", "date": "2024-05-01T10:00:00Z", "owner": null})")));
    EXPECT_FALSE(UserMessage::decode(JSON::parse(R"({"id": "u", "text": 3, "role": "user", "date": "2024-05-01T10:00:00Z", "owner": null})")));
}

TEST(AskSources, DecodingTable) {
    struct Case {
        const char* what;
        std::string json;
        bool decodes;
        std::string failure = "";
    };
    const Case cases[] = {
        {"a snapshot", sourceJSON("s1"), true},
        {"date that is no timestamp", sourceJSON("s1", "snapshot", "Doc", "", "yesterday"), true},
        {"blob ids null or numbers", sourceJSON("s1", "snapshot", "Doc", R"(, "icon_blob_id": null, "screenshot_blob_id": 42)"), true},
        {"snapshot with a provider", sourceJSON("s1", "snapshot", "Doc", R"(, "provider": "google")"), true},
        {"calendar event with a provider", sourceJSON("s1", "calendar_event", "Doc", R"(, "provider": "google")"), true},
        {"calendar event without provider", sourceJSON("s1", "calendar_event"), false,
         "keyNotFound at provider: No value associated with key \"provider\""},
        {"type in the wrong case", sourceJSON("s1", "Snapshot"), false, "valueNotFound at type: failed to create type from Snapshot"},
        {"deep link that is no URL", R"({"id": "s", "title": "t", "application": "a", "reference_id": "r", "deep_link": "", "date": "x", "type": "snapshot"})",
         false},
        {"no date", R"({"id": "s", "title": "t", "application": "a", "reference_id": "r", "deep_link": "https://x.y", "type": "snapshot"})",
         false},
        {"no reference id", R"({"id": "s", "title": "t", "application": "a", "deep_link": "https://x.y", "date": "x", "type": "snapshot"})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = VelmoraResponseSource::decode(JSON::parse(c.json));
        ASSERT_EQ(s.has_value(), c.decodes);
        if (!c.decodes && !c.failure.empty()) {
            EXPECT_EQ(s.error().description(), c.failure);
        }
    }
    auto full = VelmoraResponseSource::decode(JSON::parse(
        sourceJSON("s1", "calendar_event", "Standup", R"(, "provider": "google", "icon_blob_id": "i1", "screenshot_blob_id": "p1")")));
    ASSERT_TRUE(full);
    EXPECT_EQ(std::get<VelmoraResponseSource::CalendarEvent>(full->type).provider, "google");
    EXPECT_EQ(full->referenceId, "ref-s1");
    EXPECT_EQ(full->iconBlobId, std::optional<std::string>("i1"));
    EXPECT_EQ(full->screenshotBlobId, std::optional<std::string>("p1"));
    EXPECT_EQ(full->date, createDate("2024-05-01T10:00:00.000Z"));
    EXPECT_EQ(full->deepLink, QUrl("https://example.com/s1"));
    auto noDate = VelmoraResponseSource::decode(JSON::parse(cases[1].json));
    EXPECT_FALSE(noDate->date.has_value());
    EXPECT_FALSE(VelmoraResponseSource::decode(JSON::parse(cases[2].json))->iconBlobId.has_value());
}

TEST(AskSources, EqualByIdAndTheAnswerKeepsTheFirstOfEachTitle) {
    EXPECT_EQ(source("a", "one"), source("a", "two"));
    EXPECT_NE(source("a", "same"), source("b", "same"));

    VelmoraResponseMessage made("", {source("1", "a"), source("2", "b"), source("3", "a"), source("4", "e\u0301")}, State::started);
    // "é" written as one character and as e + accent are one title.
    VelmoraResponseMessage composed("", {source("1", "\u00e9"), source("2", "e\u0301")}, State::started);
    std::vector<std::string> ids;
    for (const auto& s : made.sources.value()) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(composed.sources.value().size(), 1u);
}

TEST(AskSources, AnAnswerNeedsItsSourcesAndEveryOneOfThem) {
    auto none = answer(messageJSON("a", "velmora", "t", "2024-05-01T10:00:00Z", R"({"name": "", "is_me": true})", "[]"));
    ASSERT_TRUE(none);
    EXPECT_TRUE((*none)->sources.value().empty());
    EXPECT_EQ((*none)->requestState.value(), State::ended);

    auto two = answer(messageJSON("a", "velmora", "t", "2024-05-01T10:00:00Z", "null", "[" + sourceJSON("x", "snapshot", "Same") + "," +
                                                                                      sourceJSON("y", "transcript", "Same") + "]"));
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)->sources.value().size(), 2u); // decoded lists are kept as they are

    auto bad = answer(messageJSON("a", "velmora", "t", "2024-05-01T10:00:00Z", "null", "[" + sourceJSON("x") + "," + sourceJSON("y", "Nope") + "]"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().codingPath, "sources[1].type");
    EXPECT_FALSE(answer(R"({"id": "a", "text": "t", "role": "velmora", "date": "2024-05-01T10:00:00Z", "owner": null})"));
    EXPECT_FALSE(answer(R"({"id": "a", "text": "t", "role": "velmora", "date": "2024-05-01T10:00:00Z", "owner": null, "sources": {}})"));
}

// A saved answer is held to the bound a streamed one is held to, cut at a
// character's end, and says so under its text as a cut stream does.
TEST(AskMessages, ASavedAnswerLongerThanAStreamedOneMayBeIsCutAndSaysSo) {
    const std::size_t bound = cloud::StreamedText::defaultLimits().maxBytes;
    const std::string euro = "\xE2\x82\xAC"; // three bytes: the bound falls inside one
    struct Case {
        const char* name;
        std::string text;
        std::size_t kept;
    };
    std::string euros;
    while (euros.size() <= bound) euros += euro;
    const Case cases[] = {
        {"at the bound", std::string(bound, 'a'), bound},
        {"a byte over", std::string(bound + 1, 'a'), bound},
        {"a megabyte of one line", std::string(1000000, '['), bound},
        {"characters across the bound", euros, bound / 3 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = answer(messageJSON("a", "velmora", c.text, "2024-05-01T10:00:00Z"));
        ASSERT_TRUE(decoded);
        const std::string& text = (*decoded)->text.value();
        EXPECT_EQ(text.size(), c.kept);
        EXPECT_EQ(text, c.text.substr(0, c.kept));
        const bool cut = c.kept < c.text.size();
        EXPECT_EQ((*decoded)->notice.value(), cut ? cloud::StreamedText::describe(cloud::StreamedText::Stop::tooLong) : "");
        EXPECT_EQ(QString::fromStdString(text).toStdString(), text) << "cut inside a character";
    }
    EXPECT_TRUE(loggedContaining("<cutSavedAskVelmoraAnswer>"));
}

} // namespace
