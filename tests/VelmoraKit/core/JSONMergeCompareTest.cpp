// Merging, comparison and iteration of JSON values.
#include <QDateTime>
#include <gtest/gtest.h>

#include "VelmoraKit/core/JSON.h"
#include "support/JSONPrinting.h"

using namespace velmora;

TEST(JSONMerge, DictionariesMergeDeepArraysConcatenateScalarsReplace) {
    JSON a = JSON::parse(R"({"a": 1, "b": [1], "c": {"x": 1}})");
    const JSON b = JSON::parse(R"({"a": 2, "b": [2], "c": {"y": 2}, "d": 3})");
    const JSON original = a;
    auto merged = a.merged(b);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(*merged, JSON::parse(R"({"a": 2, "b": [1, 2], "c": {"x": 1, "y": 2}, "d": 3})"));
    EXPECT_EQ(a, original) << "merged() leaves the receiver alone";
    ASSERT_TRUE(a.merge(b).has_value());
    EXPECT_EQ(a, *merged);
    // New members come after the existing ones.
    EXPECT_EQ(a.rawString(WritingOptions{}), R"({"a":2,"b":[1,2],"c":{"x":1,"y":2},"d":3})");
}

TEST(JSONMerge, OnlyATopLevelKindMismatchFails) {
    JSON dict = JSON::makeDictionary({{"a", 1}});
    const JSON before = dict;
    auto r = dict.merge(JSON::makeArray({1}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), JSONError::wrongType);
    EXPECT_EQ(localizedDescription(r.error()), "Couldn't merge, because the JSONs differ in type on top level.");
    EXPECT_EQ(dict, before);

    ASSERT_TRUE(dict.merge(JSON::parse(R"({"a": [1]})")).has_value());
    EXPECT_EQ(dict, JSON::parse(R"({"a": [1]})"));

    JSON text("x");
    ASSERT_TRUE(text.merge(JSON("y")).has_value());
    EXPECT_EQ(text.stringValue(), "y");
}

TEST(JSONMerge, MergingAValueIntoItself) {
    JSON arr = JSON::makeArray({1, 2});
    ASSERT_TRUE(arr.merge(arr).has_value());
    EXPECT_EQ(arr, JSON::makeArray({1, 2, 1, 2}));
    JSON dict = JSON::parse(R"({"l": [1], "d": {"k": "v"}})");
    ASSERT_TRUE(dict.merge(dict).has_value());
    EXPECT_EQ(dict, JSON::parse(R"({"l": [1, 1], "d": {"k": "v"}})"));
}

TEST(JSONMerge, LargeDictionaries) {
    JSON a = JSON::makeDictionary({});
    JSON b = JSON::makeDictionary({});
    for (int i = 0; i < 200; ++i) {
        a.set({"k" + std::to_string(i)}, i);
        b.set({"k" + std::to_string(i + 100)}, -i);
    }
    ASSERT_TRUE(a.merge(b).has_value());
    EXPECT_EQ(a.count(), 300u);
    EXPECT_EQ(a["k50"].intValue(), 50);
    EXPECT_EQ(a["k150"].intValue(), -50);
    EXPECT_EQ(a["k299"].intValue(), -199);
}

TEST(JSONCompare, EqualityFollowsKinds) {
    const JSON unknown(QVariant(QDateTime::currentDateTime()));
    struct Row {
        JSON a, b;
        bool equal;
    };
    const Row rows[] = {
        {JSON(1), JSON(1.0), true},
        {JSON(1), JSON(true), false},
        {JSON(0), JSON(false), false},
        {JSON(std::uint64_t(UINT64_MAX)), JSON(-1), false},
        {JSON(), JSON(), true},
        {unknown, unknown, false},
        {JSON("é"), JSON("e\u0301"), true}, // canonically equivalent
        {JSON("a"), JSON("b"), false},
        {JSON::parse(R"({"a": [1, {"b": null}]})"), JSON::parse(R"({"a": [1.0, {"b": null}]})"), true},
        {JSON::parse(R"({"a": 1, "b": 2})"), JSON::parse(R"({"b": 2, "a": 1})"), true},
        {JSON::parse(R"({"a": 1})"), JSON::parse(R"({"a": 1, "b": 2})"), false},
        {JSON::parse("[1, 2]"), JSON::parse("[2, 1]"), false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.a == r.b, r.equal) << testing::PrintToString(r.a) << " vs " << testing::PrintToString(r.b);
    }
}

TEST(JSONCompare, OnlyNumbersAndStringsAreOrdered) {
    EXPECT_TRUE(JSON("a") < JSON("b"));
    EXPECT_FALSE(JSON("a") < JSON("a"));
    EXPECT_TRUE(JSON("a") <= JSON("a"));
    EXPECT_TRUE(JSON(1) < JSON(1.5));
    EXPECT_TRUE(JSON(2.5) > JSON(2));
    EXPECT_TRUE(JSON(-1) < JSON(std::uint64_t(UINT64_MAX)));
    EXPECT_TRUE(JSON(std::int64_t(9007199254740993)) > JSON(9007199254740992.0)) << "no rounding through double";
    EXPECT_TRUE(JSON("Z") < JSON("a")) << "by scalar value";

    EXPECT_FALSE(JSON(true) < JSON(true));
    EXPECT_TRUE(JSON(true) <= JSON(true));
    EXPECT_FALSE(JSON(false) <= JSON(true));
    EXPECT_TRUE(JSON() >= JSON());
    EXPECT_FALSE(JSON(1) <= JSON("1"));
    const JSON unknown(QVariant(QDateTime::currentDateTime()));
    EXPECT_FALSE(unknown <= unknown);
}

TEST(JSONIteration, ArraysDictionariesAndScalars) {
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& [k, v] : JSON::parse(R"(["x", 2])")) seen.emplace_back(k, v.stringValue());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"0", "x"}, {"1", "2"}}));

    seen.clear();
    for (const auto& [k, v] : JSON::parse(R"({"z": 1, "a": true})")) seen.emplace_back(k, v.stringValue());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"z", "1"}, {"a", "true"}}));

    const JSON number(5);
    EXPECT_EQ(number.begin(), number.end());
    EXPECT_EQ(number.startIndex().kind, JSON::Index::Kind::null);
    EXPECT_EQ(number[number.startIndex()].first, "");
    EXPECT_TRUE(number[number.startIndex()].second.isNull());
    EXPECT_TRUE(JSON().isEmpty());
}

TEST(JSONIteration, IndexOrdering) {
    using K = JSON::Index::Kind;
    EXPECT_TRUE((JSON::Index{K::array, 1} < JSON::Index{K::array, 2}));
    EXPECT_FALSE((JSON::Index{K::array, 1} < JSON::Index{K::dictionary, 2}));
    EXPECT_FALSE((JSON::Index{K::null, 0} < JSON::Index{K::null, 0}));
    EXPECT_EQ((JSON::Index{K::null, 0}), (JSON::Index{K::null, 0}));
}
