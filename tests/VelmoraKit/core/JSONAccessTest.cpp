// Subscripts, paths and typed accessors of JSON values.
#include <gtest/gtest.h>

#include "VelmoraKit/core/JSON.h"
#include "support/JSONPrinting.h"

using namespace velmora;
using Type = JSON::Type;

TEST(JSONAccess, PathReadsCarryTheFirstError) {
    const JSON j = JSON::parse(R"({"a": [1, 2]})");
    EXPECT_EQ((j["a", 1].intValue()), 2);
    EXPECT_EQ((j[JSONPath{"a", 1}].intValue()), 2);
    struct Row {
        JSONPath path;
        JSONError error;
    };
    const Row rows[] = {
        {{"a", 2}, JSONError::indexOutOfBounds},
        {{"a", -1}, JSONError::indexOutOfBounds},
        {{"b", 0}, JSONError::notExist},
        {{"a", 1, "c"}, JSONError::wrongType},
        {{0}, JSONError::wrongType},
    };
    for (const Row& r : rows) {
        const JSON v = j[r.path];
        EXPECT_EQ(v.type(), Type::null);
        EXPECT_EQ(v.error(), r.error);
        EXPECT_FALSE(v.exists());
    }
    // An empty path is the value itself.
    EXPECT_EQ(j[JSONPath{}]["a"].count(), 2u);
}

TEST(JSONAccess, ExistsDistinguishesAPresentNullFromAMissingMember) {
    const JSON j = JSON::parse(R"({"x": null})");
    EXPECT_TRUE(j["x"].exists());
    EXPECT_TRUE(j["x"].isNull());
    EXPECT_FALSE(j["y"].exists());
    EXPECT_EQ(JSON(5)["x"].error(), JSONError::wrongType);
}

TEST(JSONAccess, PathWritesOnlyChangeExistingContainers) {
    JSON j = JSON::makeDictionary({{"a", 1}});
    j.set({"b"}, "z");
    EXPECT_EQ(j["b"].stringValue(), "z");

    const JSON before = j;
    j.set({"c", "d"}, 1); // missing intermediate member
    EXPECT_EQ(j, before);
    EXPECT_EQ(j.count(), 2u);

    JSON arr = JSON::makeArray({1, 2});
    arr.set({5}, 3);
    arr.set({-1}, 3);
    EXPECT_EQ(arr.count(), 2u);
    arr.set({1}, "two");
    EXPECT_EQ(arr[1].stringValue(), "two");

    JSON null;
    null.set({"a"}, 1);
    EXPECT_TRUE(null.isNull());

    JSON nested = JSON::parse(R"({"a": {}})");
    nested.set({"a", "b"}, JSON::makeArray({true}));
    EXPECT_EQ((nested["a", "b", 0].boolean()), true);

    // A failed look-up written through a path is stored as null.
    JSON d = JSON::makeDictionary({});
    d.set({"x"}, JSON::makeDictionary({})["nope"]);
    EXPECT_TRUE(d["x"].exists());
    EXPECT_TRUE(d["x"].isNull());

    // The written value may come from the value itself.
    JSON self = JSON::parse(R"({"a": {"b": 1}})");
    self.set({"a", "c"}, self["a"]);
    EXPECT_EQ((self["a", "c", "b"].intValue()), 1);
}

TEST(JSONAccess, ModifyReadsChangesAndWritesBack) {
    JSON j = JSON::parse(R"({"n": {"count": 1}})");
    j.modify({"n", "count"}, [](JSON& v) { v.setIntValue(v.intValue() + 1); });
    EXPECT_EQ((j["n", "count"].intValue()), 2);
}

TEST(JSONAccess, BoolValueReadsTextsAndNumbers) {
    struct Row {
        JSON value;
        bool expected;
    };
    const Row rows[] = {{"Yes", true}, {"T", true}, {"1", true}, {"y", true}, {"TRUE", true},
                        {"no", false}, {"2", false}, {"", false}, {2, true},   {0, false},
                        {0.5, true},   {JSON(), false}, {JSON::makeArray({1}), false}};
    for (const Row& r : rows) EXPECT_EQ(r.value.boolValue(), r.expected) << r.value.description();
    EXPECT_FALSE(JSON(1).boolean().has_value());
    EXPECT_FALSE(JSON("true").boolean().has_value());
}

TEST(JSONAccess, OptionalNumbersOnlyForNumbersAndBooleans) {
    EXPECT_FALSE(JSON("42").integer().has_value());
    EXPECT_EQ(JSON("42").intValue(), 42);
    EXPECT_EQ(JSON(" -7.5e1 ").doubleValue(), -75.0);
    EXPECT_EQ(JSON("abc").intValue(), 0);
    EXPECT_EQ(JSON::makeArray({1}).intValue(), 0);
    EXPECT_EQ(JSON().doubleValue(), 0.0);
    EXPECT_EQ(JSON(true).number()->kind(), JSONNumber::Kind::int64);
    EXPECT_EQ(JSON(true).integer(), 1);
    EXPECT_EQ(JSON(3.9).integer(), 3);
    EXPECT_EQ(JSON(-3.9).int32(), -3);
    EXPECT_EQ(JSON(300).int8(), 44) << "narrowing wraps";
    EXPECT_EQ(JSON(300).uInt8Value(), 44);
    EXPECT_EQ(JSON(1e30).int64(), INT64_MAX);
    EXPECT_FLOAT_EQ(*JSON(0.1).float32(), 0.1f);
}

TEST(JSONAccess, StringValueOfNumbersIsPlainDecimal) {
    struct Row {
        JSON value;
        std::string text;
    };
    const Row rows[] = {
        {JSON::parse("3.0"), "3"},
        {JSON::parse("1e20"), "100000000000000000000"},
        {JSON::parse("123456789012"), "123456789012"},
        {JSON::parse("18446744073709551615"), "18446744073709551615"},
        {JSON::parse("0.1"), "0.1"},
        {JSON::parse("-2.5"), "-2.5"},
        {JSON(0.1f), "0.1"},
        {JSON(1e21), "1e+21"},
        {JSON(false), "false"},
        {JSON::makeArray({}), ""},
        {JSON(), ""},
    };
    for (const Row& r : rows) EXPECT_EQ(r.value.stringValue(), r.text);
}

TEST(JSONAccess, TypedReadsOfTheWrongKind) {
    const JSON dict = JSON::makeDictionary({{"a", 1}});
    const JSON arr = JSON::makeArray({1, 2});
    EXPECT_TRUE(dict.arrayValue().empty());
    EXPECT_FALSE(dict.array().has_value());
    EXPECT_TRUE(arr.dictionaryValue().empty());
    EXPECT_FALSE(arr.dictionaryObject().has_value());
    EXPECT_EQ(arr.arrayValue().size(), 2u);
    EXPECT_EQ(dict.dictionaryValue().at("a").intValue(), 1);
    EXPECT_EQ(dict.dictionaryObject()->value("a").toLongLong(), 1);
    EXPECT_FALSE(JSON(1).string().has_value());
    EXPECT_TRUE(JSON().null().has_value());
    EXPECT_FALSE(JSON(0).null().has_value());
}

TEST(JSONAccess, TypedWritesReplaceTheValue) {
    JSON j("text");
    j.setString(std::nullopt);
    EXPECT_TRUE(j.isNull());
    j.setInteger(5);
    EXPECT_EQ(j.type(), Type::number);
    j.setNull();
    EXPECT_TRUE(j.isNull());
    j.setNumber(JSONNumber::boolean(true));
    EXPECT_EQ(j.type(), Type::boolean) << "a boolean number is classified again";
    j.setFloat32(std::nullopt);
    EXPECT_TRUE(j.isNull());
    j.setDictionaryObject(QVariantMap{{"k", 1}});
    EXPECT_EQ(j["k"].intValue(), 1);
    j.setArrayObject(std::nullopt);
    EXPECT_TRUE(j.isNull());
    j.setUInt64Value(UINT64_MAX);
    EXPECT_EQ(j.stringValue(), "18446744073709551615");
}

TEST(JSONAccess, UrlEncodesUnlessAlreadyEscaped) {
    const auto spaced = JSON("https://example.com/a b?q=1").url();
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->toEncoded(), "https://example.com/a%20b?q=1");
    const auto escaped = JSON("https://example.com/a%20b?x=[1]").url();
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(escaped->toEncoded(), "https://example.com/a%20b?x=[1]");
    EXPECT_FALSE(JSON(1).url().has_value());
    EXPECT_FALSE(JSON("").url().has_value());

    JSON j;
    j.setUrl(QUrl("https://example.com/x y"));
    EXPECT_EQ(j.stringValue(), "https://example.com/x%20y");
}
