#include <gtest/gtest.h>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/RecallResult.h"
#include "VelmoraKit/domain/RecordCoding.h"
#include "VelmoraKit/domain/VECalendarEvent.h"

using namespace velmora;

namespace {

JSON item() {
    return JSON::parse(R"({"id": "i1", "type": "web_history", "title": "Docs", "deepLink": "https://example.com/docs",
        "favicon": "https://example.com/favicon.ico", "bundleIdentifier": "com.apple.Safari",
        "screenshotBlobId": "b1", "content": "text"})");
}

JSON organization() {
    return JSON::parse(R"({"id": "o1", "name": "Acme", "domain": "https://acme.example", "avatar": "https://acme.example/a.png",
        "raised": 1500000, "employeeRange": "11-50"})");
}

JSON with(JSON json, std::string_view key, const JSON& value) {
    json.set({key}, value);
    return json;
}

JSON without(const JSON& json, std::string_view key) {
    JSON out = JSON::makeDictionary({});
    json.forEachMember([&](std::string_view k, const JSON& v) {
        if (k != key) out.set({k}, v);
    });
    return out;
}

} // namespace

TEST(VelmoraItem, DecodeTable) {
    struct Case {
        const char* what;
        JSON json;
        bool decodes;
    };
    const Case cases[] = {
        {"complete", item(), true},
        {"unknown keys skipped", with(item(), "extra", JSON(1)), true},
        {"no bundleIdentifier", without(item(), "bundleIdentifier"), false},
        {"null bundleIdentifier", with(item(), "bundleIdentifier", JSON()), false},
        {"null favicon", with(item(), "favicon", JSON()), true},
        {"empty favicon", with(item(), "favicon", JSON("")), false},
        {"bad deepLink", with(item(), "deepLink", JSON("http://exa mple.com")), false},
        {"type in other case", with(item(), "type", JSON("Web_History")), false},
        {"unknown type", with(item(), "type", JSON("note")), false},
        {"number content", with(item(), "content", JSON(3)), false},
        {"snake_case link", with(without(item(), "deepLink"), "deep_link", JSON("https://example.com")), false},
        {"not an object", JSON::parse("[]"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(decode<VelmoraItem>(c.json).has_value(), c.decodes) << c.what;

    auto decoded = decode<VelmoraItem>(item());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->type, VelmoraItem::Type::web_history);
    EXPECT_EQ(decoded->favicon, QUrl("https://example.com/favicon.ico"));
    EXPECT_EQ(decoded->screenshot, std::nullopt);

    // Through the snake_case conversion the link reaches deepLink.
    const JSON snake = with(without(item(), "deepLink"), "deep_link", JSON("https://example.com"));
    EXPECT_TRUE(decode<VelmoraItem>(records::convertFromSnakeCase(snake)).has_value());
}

TEST(VelmoraItem, EncodingLeavesOutAbsentFieldsAndEqualityIsMemberwise) {
    auto decoded = decode<VelmoraItem>(item());
    ASSERT_TRUE(decoded.has_value());
    const JSON encoded = encode(*decoded);
    EXPECT_FALSE(encoded["screenshot"].exists());
    EXPECT_FALSE(encoded["thumbBlobId"].exists());
    EXPECT_EQ(encoded["type"].stringValue(), "web_history");
    auto back = decode<VelmoraItem>(encoded);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *decoded);

    auto retitled = decode<VelmoraItem>(with(item(), "title", JSON("Other")));
    EXPECT_EQ(retitled->id, decoded->id);
    EXPECT_FALSE(*retitled == *decoded);
}

TEST(VelmoraPeople, AttendeeAndOrganizationDecoding) {
    auto minimal = decode<VelmoraAttendee>(JSON::parse(R"({"id": "p1", "name": "Ann"})"));
    ASSERT_TRUE(minimal.has_value());
    EXPECT_FALSE(minimal->avatar || minimal->linkedin || minimal->snippet);

    auto emptyAvatar = decode<VelmoraAttendee>(JSON::parse(R"({"id": "p1", "name": "Ann", "avatar": ""})"));
    ASSERT_TRUE(emptyAvatar.has_value());
    EXPECT_EQ(emptyAvatar->avatar, "");
    EXPECT_FALSE(decode<VelmoraAttendee>(JSON::parse(R"({"id": "p1", "name": "Ann", "linkedin": ""})")).has_value());
    EXPECT_FALSE(decode<VelmoraAttendee>(JSON::parse(R"({"id": "p1"})")).has_value());

    const std::pair<JSON, bool> orgs[] = {
        {organization(), true},
        {with(organization(), "avatar", JSON("")), false},
        {with(organization(), "raised", JSON(1.5)), false},
        {with(organization(), "raised", JSON("1500000")), false},
        {with(organization(), "raised", JSON(2.0e19)), false},
        {with(organization(), "raised", JSON(2.0)), true},
        {with(organization(), "twitter", JSON()), true},
    };
    for (const auto& [json, ok] : orgs) EXPECT_EQ(decode<VelmoraOrganization>(json).has_value(), ok) << json.description();

    auto snake = decode<VelmoraOrganization>(records::convertFromSnakeCase(JSON::parse(
        R"({"id": "o1", "name": "Acme", "estimated_revenue": "$1M", "employee_range": "1-10"})")));
    ASSERT_TRUE(snake.has_value());
    EXPECT_EQ(snake->estimatedRevenue, "$1M");
    EXPECT_EQ(snake->employeeRange, "1-10");
}

TEST(VelmoraPeople, EqualityIdentityAndEncoding) {
    auto a = *decode<VelmoraOrganization>(organization());
    auto b = *decode<VelmoraOrganization>(with(organization(), "employeeRange", JSON("51-200")));
    EXPECT_FALSE(a == b);
    auto copy = a;
    EXPECT_TRUE(copy == a);
    copy.id = "o2";
    EXPECT_FALSE(copy == a);

    const JSON encoded = encode(a);
    EXPECT_EQ(encoded["raised"].number()->kind(), JSONNumber::Kind::int64);
    EXPECT_FALSE(encoded["linkedin"].exists());
    EXPECT_TRUE(decode<VelmoraOrganization>(encoded).value() == a);
}

TEST(VelmoraMeeting, StatusesAndRequiredFields) {
    const JSON base = JSON::parse(R"({"id": "m1", "title": "Planning", "status": "completed",
        "startAt": "2024-03-04T15:00:00.000+0000", "endAt": "2024-03-04T15:45:00.000+0000", "attendees": []})");
    auto m = decode<VelmoraMeeting>(base);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->status, VelmoraMeetingStatus::completed);

    // Statuses the record does not list read as absent instead of failing it.
    for (const char* status : {"summarized", "speech_analyzed", "Completed"}) {
        auto unknown = decode<VelmoraMeeting>(with(base, "status", JSON(status)));
        ASSERT_TRUE(unknown.has_value()) << status;
        EXPECT_EQ(unknown->status, std::nullopt);
    }
    EXPECT_FALSE(decode<VelmoraMeeting>(without(base, "status"))->status.has_value());
    EXPECT_FALSE(decode<VelmoraMeeting>(with(base, "status", JSON(3))).has_value());
    EXPECT_FALSE(decode<VelmoraMeeting>(without(base, "attendees")).has_value());
    EXPECT_FALSE(decode<VelmoraMeeting>(with(base, "attendees", JSON::parse(R"([{"id": "p"}])"))).has_value());

    auto other = *decode<VelmoraMeeting>(with(base, "title", JSON("Other")));
    EXPECT_EQ(other, *m);
    EXPECT_EQ(std::hash<VelmoraMeeting>{}(other), std::hash<VelmoraMeeting>{}(*m));
    const JSON encoded = encode(*m);
    EXPECT_FALSE(encoded["description"].exists());
    EXPECT_EQ(encoded["status"].stringValue(), "completed");
}

TEST(VelmoraMeeting, DisplayTimes) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone pacific("America/Los_Angeles");
    VelmoraMeeting m{.id = "m1", .title = "t", .status = std::nullopt, .description = std::nullopt,
                     .startAt = "2024-03-04T23:00:00.000+0000", .endAt = "2024-03-04T23:45:00.000+0000",
                     .calendarEventId = std::nullopt, .transcriptionJobId = std::nullopt, .attendees = {}};
    EXPECT_EQ(m.getFormattedMeetingTime(english, pacific), "Monday, March 4 - 3:00 PM to 3:45 PM PST");
    EXPECT_EQ(m.getFormattedStartTime(english, pacific), "04/03/24 - 3:00 PM PST");
    m.endAt = "2024-03-04T23:45:00+0000";
    EXPECT_EQ(m.getFormattedMeetingTime(english, pacific), "");
    EXPECT_EQ(m.getFormattedStartTime(english, pacific), "04/03/24 - 3:00 PM PST");
    m.startAt = "2024-03-04";
    EXPECT_EQ(m.getFormattedStartTime(english, pacific), "");
}

TEST(RecallItem, OneKindKeyPerHit) {
    const JSON person = JSON::parse(R"({"person": {"data": {"id": "p1", "name": "Ann"}}, "score": 3})");
    auto hit = RecallItem::decode(person);
    ASSERT_TRUE(hit.has_value());
    ASSERT_NE(hit->get<RecallItem::Person>(), nullptr);
    EXPECT_EQ(hit->get<RecallItem::Person>()->data.name, "Ann");

    for (const char* text : {"{}", R"({"person": {"data": {"id": "p1", "name": "Ann"}}, "item": {"data": {}}})"}) {
        auto bad = RecallItem::decode(JSON::parse(text));
        ASSERT_FALSE(bad.has_value()) << text;
        EXPECT_EQ(bad.error().description, "Invalid number of keys found, expected one.");
    }
    EXPECT_FALSE(RecallItem::decode(JSON::parse(R"({"person": {}})")).has_value());
    EXPECT_FALSE(RecallItem::decode(JSON::parse(R"({"Person": {"data": {"id": "p1", "name": "Ann"}}})")).has_value());
}

TEST(RecallItem, ThreadsAndItemsDifferAndHitsRoundTrip) {
    const JSON data = item();
    auto thread = RecallItem::decode(JSON::makeDictionary({{"thread", JSON::makeDictionary({{"data", data}})}}));
    auto asItem = RecallItem::decode(JSON::makeDictionary({{"item", JSON::makeDictionary({{"data", data}})}}));
    ASSERT_TRUE(thread && asItem);
    EXPECT_EQ(thread->kind(), "thread");
    EXPECT_FALSE(*thread == *asItem);
    EXPECT_TRUE(decode<RecallItem>(encode(*thread)).value() == *thread);

    // The strict result fails on one bad hit.
    const JSON result = JSON::makeDictionary(
        {{"term", "docs"}, {"items", JSON(JSON::Array{encode(*thread), JSON::parse("{}")})}});
    EXPECT_FALSE(decode<RecallResult>(result).has_value());
    auto good = decode<RecallResult>(JSON::makeDictionary({{"term", "docs"}, {"items", JSON(JSON::Array{encode(*thread)})}}));
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->items.size(), 1u);
    EXPECT_EQ(encode(*good)["term"].stringValue(), "docs");
}

TEST(VECalendarEvent, AllListsRequiredAndOneBadElementFailsTheEvent) {
    const JSON empty = JSON::parse(R"({"id": "e1", "attendees": [], "relatedItems": [], "organizations": [], "relatedThreads": []})");
    auto event = decode<VECalendarEvent>(empty);
    ASSERT_TRUE(event.has_value());
    const JSON encoded = encode(*event);
    EXPECT_EQ(encoded["organizations"], JSON(JSON::Array{}));

    EXPECT_FALSE(decode<VECalendarEvent>(without(empty, "relatedThreads")).has_value());
    EXPECT_FALSE(decode<VECalendarEvent>(with(empty, "relatedThreads", JSON())).has_value());
    EXPECT_FALSE(decode<VECalendarEvent>(
                     with(empty, "attendees", JSON::parse(R"([{"id": "a", "name": "A"}, {"id": "b", "name": "B"}, {"id": "c"}])")))
                     .has_value());
    EXPECT_FALSE(decode<VECalendarEvent>(with(empty, "relatedItems", JSON(JSON::Array{with(item(), "favicon", JSON(""))})))
                     .has_value());

    auto full = decode<VECalendarEvent>(
        with(with(empty, "attendees", JSON::parse(R"([{"id": "b", "name": "B"}, {"id": "a", "name": "A"}])")),
             "relatedThreads", JSON(JSON::Array{item(), with(item(), "id", JSON("i2"))})));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->attendees[0].id, "b");
    EXPECT_EQ(full->relatedThreads[1].id, "i2");

    auto snake = decode<VECalendarEvent>(records::convertFromSnakeCase(JSON::parse(
        R"({"id": "e1", "attendees": [], "related_items": [], "organizations": [], "related_threads": []})")));
    EXPECT_TRUE(snake.has_value());
}

TEST(RecordCoding, SnakeCaseKeys) {
    const std::pair<const char*, const char*> table[] = {
        {"deep_link", "deepLink"},         {"screenshot_blob_id", "screenshotBlobId"},
        {"deepLink", "deepLink"},          {"id", "id"},
        {"_private", "_private"},          {"trailing_", "trailing_"},
        {"double__gap", "doubleGap"},      {"__", "__"},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(records::camelCaseKey(in), out) << in;
    const JSON nested = records::convertFromSnakeCase(JSON::parse(R"({"hits": {"items": [{"start_at": "x"}]}})"));
    EXPECT_EQ((nested["hits", "items", 0, "startAt"].stringValue()), "x");
}

TEST(RecordCoding, UrlsReadAsTheStrictParserReadsThemEveryTime) {
    const char* texts[] = {
        "https://img.example.com/7.png", "https://www.linkedin.com/in/p7", "HTTPS://Img.Example.COM/a%20b?q=1#f",
        "http://exa mple.com/x", "https://[::1]:8080/x", "https://[::1/x", "http://example.com/%zz", "mailto:ann@example.com",
        "relative/path", "https://xn--bcher-kva.example/", "https://bücher.example/", "http://host:99999/",
    };
    // Twice each, with many other addresses in between on the last round.
    for (int round = 0; round < 3; ++round) {
        for (const char* text : texts) {
            const QUrl strict(QString::fromUtf8(text), QUrl::StrictMode);
            const auto parsed = records::parseUrl(text);
            ASSERT_EQ(parsed.has_value(), strict.isValid()) << text;
            if (parsed) {
                EXPECT_EQ(parsed->toString(QUrl::FullyEncoded), strict.toString(QUrl::FullyEncoded)) << text;
                EXPECT_EQ(parsed->host(), strict.host()) << text;
            }
        }
        if (round == 1) {
            for (int i = 0; i < 5000; ++i) records::parseUrl("https://example.com/" + std::to_string(i));
        }
    }
    EXPECT_EQ(records::parseUrl(""), std::nullopt);

    // A caller changing its copy leaves the next reader's alone.
    for (int i = 0; i < 3; ++i) {
        auto copy = records::parseUrl("https://example.com/shared");
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->path(), "/shared");
        copy->setPath("/changed");
    }
}
