// Records coded to and from JSON, and Failable members.
#include <gtest/gtest.h>

#include "VelmoraKit/core/Failable.h"
#include "VelmoraKit/core/JSONCoding.h"
#include "support/JSONPrinting.h"

using namespace velmora;

namespace {

struct Item {
    std::int32_t count = 0;
    std::string name;

    static std::expected<Item, JSONError> fromJSON(const JSON& json) {
        JSONReader r(json);
        Item item{.count = r.field<std::int32_t>("count"), .name = r.field<std::string>("name")};
        return r.finish(std::move(item));
    }
    JSON toJSON() const { return JSON::makeDictionary({{"count", count}, {"name", name}}); }
    friend bool operator==(const Item&, const Item&) = default;
};

struct Answer {
    std::string id;
    std::optional<std::string> note;
    std::vector<Failable<Item>> items;
    Failable<std::int64_t> total;

    static std::expected<Answer, JSONError> fromJSON(const JSON& json) {
        JSONReader r(json);
        Answer a{.id = r.field<std::string>("id"),
                 .note = r.optionalField<std::string>("note"),
                 .items = r.field<std::vector<Failable<Item>>>("items"),
                 .total = r.field<Failable<std::int64_t>>("total")};
        return r.finish(std::move(a));
    }
};

} // namespace

TEST(JSONCoding, FailableMembersBecomeAbsentWhileTheRecordDecodes) {
    const JSON body = JSON::parse(R"({
        "id": "a1",
        "items": [{"count": 2, "name": "x"}, {"count": "abc", "name": "y"}, {"count": 3, "name": "z"}],
        "total": "abc"
    })");
    auto answer = decode<Answer>(body);
    ASSERT_TRUE(answer.has_value()) << static_cast<int>(answer.error());
    EXPECT_EQ(answer->id, "a1");
    EXPECT_FALSE(answer->note.has_value());
    ASSERT_EQ(answer->items.size(), 3u);
    EXPECT_EQ(answer->items[0].wrappedValue, (Item{2, "x"}));
    EXPECT_FALSE(answer->items[1].wrappedValue.has_value());
    EXPECT_EQ(answer->items[2].wrappedValue, (Item{3, "z"}));
    EXPECT_FALSE(answer->total.wrappedValue.has_value());
}

TEST(JSONCoding, RequiredMembersFailTheRecord) {
    struct Row {
        const char* text;
        JSONError error;
    };
    const Row rows[] = {
        {R"({"items": [], "total": 1})", JSONError::notExist},                 // id missing
        {R"({"id": 5, "items": [], "total": 1})", JSONError::wrongType},       // id of another kind
        {R"({"id": "a", "note": 1, "items": [], "total": 1})", JSONError::wrongType}, // optional but wrong
        {R"({"id": "a", "items": []})", JSONError::notExist},                  // a Failable member still must exist
        {R"([1])", JSONError::wrongType},
        {R"({broken)", JSONError::invalidJSON},
    };
    for (const Row& r : rows) {
        auto a = decode<Answer>(JSON::parse(r.text));
        ASSERT_FALSE(a.has_value()) << r.text;
        EXPECT_EQ(a.error(), r.error) << r.text;
    }
    auto withNullNote = decode<Answer>(JSON::parse(R"({"id": "a", "note": null, "items": [], "total": 7})"));
    ASSERT_TRUE(withNullNote.has_value());
    EXPECT_FALSE(withNullNote->note.has_value());
    EXPECT_EQ(withNullNote->total.wrappedValue, 7);
}

TEST(JSONCoding, ReaderOfATemporaryKeepsIt) {
    JSONReader r(JSON::parse(R"({"name": "a name long enough to live on the heap", "count": 3})"));
    std::vector<std::string> churn(1000, std::string(64, 'x'));
    EXPECT_EQ(r.field<std::string>("name"), "a name long enough to live on the heap");
    EXPECT_EQ(r.optionalField<int>("count"), 3);
    EXPECT_EQ(r.fieldOr<int>("missing", 7), 7);
    EXPECT_TRUE(r.ok());

    JSONReader notADictionary(JSON::parse("[1]"));
    EXPECT_EQ(notADictionary.error(), JSONError::wrongType);
    JSONReader failedLookUp(JSON::parse("{}")["absent"]);
    EXPECT_EQ(failedLookUp.error(), JSONError::notExist);
    EXPECT_EQ(failedLookUp.field<std::string>("x"), "");
    EXPECT_EQ(failedLookUp.error(), JSONError::notExist);
}

TEST(JSONCoding, NumbersDecodeOnlyWhenTheyFit) {
    EXPECT_EQ(decode<int>(JSON(5)), 5);
    EXPECT_EQ(decode<int>(JSON(5.0)), 5);
    EXPECT_FALSE(decode<int>(JSON(5.5)).has_value());
    EXPECT_FALSE(decode<std::int8_t>(JSON(300)).has_value());
    EXPECT_FALSE(decode<std::uint32_t>(JSON(-1)).has_value());
    EXPECT_EQ(decode<std::uint64_t>(JSON(std::uint64_t(UINT64_MAX))), UINT64_MAX);
    EXPECT_FALSE(decode<std::int64_t>(JSON(std::uint64_t(UINT64_MAX))).has_value());
    EXPECT_FALSE(decode<int>(JSON(true)).has_value());
    EXPECT_FALSE(decode<bool>(JSON(1)).has_value());
    EXPECT_EQ(decode<double>(JSON(2)), 2.0);
    EXPECT_FALSE(decode<std::string>(JSON(2)).has_value());
    EXPECT_EQ(decode<JSON>(JSON::parse("true"))->type(), JSON::Type::boolean);
    EXPECT_EQ(decode<JSON>(JSON::parse("5.5"))->type(), JSON::Type::number);
    EXPECT_EQ(decode<JSON>(JSON::parse("null"))->type(), JSON::Type::null);
}

TEST(JSONCoding, EncodeRoundTrips) {
    const std::vector<Item> items = {{1, "a"}, {2, "b/c"}};
    const JSON json = encode(items);
    EXPECT_EQ(json.rawString(WritingOptions{.withoutEscapingSlashes = true}),
              R"([{"count":1,"name":"a"},{"count":2,"name":"b/c"}])");
    EXPECT_EQ(decode<std::vector<Item>>(json), items);

    using Map = std::map<std::string, std::optional<int>>;
    const Map map = {{"x", 1}, {"y", std::nullopt}};
    EXPECT_EQ(decode<Map>(encode(map)), map);

    JSON out = JSON::makeDictionary({});
    setIfPresent(out, "a", std::optional<int>(1));
    setIfPresent(out, "b", std::optional<int>());
    EXPECT_EQ(out, JSON::makeDictionary({{"a", 1}}));
}
