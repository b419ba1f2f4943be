// Text output of JSON values.
#include <QDateTime>
#include <gtest/gtest.h>

#include "VelmoraKit/core/JSON.h"
#include "support/JSONPrinting.h"

using namespace velmora;

namespace {
WritingOptionsMap compactMap(std::optional<int> depth = std::nullopt) {
    WritingOptionsMap m{{writingOptionsKeys::castNilToNSNull, QVariant(true)}};
    if (depth) m[writingOptionsKeys::maxObjextDepth] = QVariant(*depth);
    return m;
}
} // namespace

TEST(JSONOutput, ScalarsAreWrittenBare) {
    EXPECT_EQ(JSON("ab").rawString(), "ab");
    EXPECT_EQ(JSON(3).rawString(), "3");
    EXPECT_EQ(JSON(true).rawString(), "true");
    EXPECT_EQ(JSON().rawString(), "null");
    EXPECT_FALSE(JSON(QVariant(QDateTime::currentDateTime())).rawString().has_value());
    EXPECT_EQ(JSON(QVariant(QDateTime::currentDateTime())).description(), "unknown");
}

TEST(JSONOutput, CompactAndPrettyText) {
    const JSON j = JSON::parse(R"({"b": [1, 2.5, "x"], "a": {"n": null, "t": true}, "e": [], "o": {}})");
    EXPECT_EQ(j.rawString(WritingOptions{}), R"({"b":[1,2.5,"x"],"a":{"n":null,"t":true},"e":[],"o":{}})");
    EXPECT_EQ(j.rawString(WritingOptions{.sortedKeys = true}),
              R"({"a":{"n":null,"t":true},"b":[1,2.5,"x"],"e":[],"o":{}})");
    EXPECT_EQ(j.description(), "{\n"
                               "  \"b\" : [\n"
                               "    1,\n"
                               "    2.5,\n"
                               "    \"x\"\n"
                               "  ],\n"
                               "  \"a\" : {\n"
                               "    \"n\" : null,\n"
                               "    \"t\" : true\n"
                               "  },\n"
                               "  \"e\" : [],\n"
                               "  \"o\" : {}\n"
                               "}");
}

TEST(JSONOutput, EscapesKeysStringsAndControlCharacters) {
    JSON j = JSON::makeDictionary({{"k\"ey\n", std::string_view("q\"\\/\x01\t\u00e9", 8)}});
    EXPECT_EQ(j.rawString(WritingOptions{}), "{\"k\\\"ey\\n\":\"q\\\"\\\\\\/\\u0001\\t\u00e9\"}");
    EXPECT_EQ(j.rawString(WritingOptions{.withoutEscapingSlashes = true}),
              "{\"k\\\"ey\\n\":\"q\\\"\\\\/\\u0001\\t\u00e9\"}");
    // Whatever goes in, the text reads back to the same value.
    const auto text = j.rawString(WritingOptions{});
    EXPECT_EQ(JSON::parse(*text), j);
}

TEST(JSONOutput, NumbersRoundTripWithoutSurprises) {
    const JSON j = JSON::parse(R"([1e20, 3.0, 0.1, 123456789012345678, -0.5, 1e-7, 18446744073709551615])");
    EXPECT_EQ(j.rawString(WritingOptions{}),
              "[100000000000000000000,3,0.1,123456789012345678,-0.5,1e-07,18446744073709551615]");
    EXPECT_EQ(JSON::parse(*j.rawString(WritingOptions{})), j);
}

TEST(JSONOutput, RawDataRejectsFragmentsAndNonFiniteNumbers) {
    EXPECT_EQ(JSON(5).rawData().error(), JSONError::invalidJSON);
    EXPECT_EQ(*JSON(5).rawData(WritingOptions{.fragmentsAllowed = true}), "5");
    EXPECT_EQ(JSON::makeArray({std::numeric_limits<double>::quiet_NaN()}).rawData().error(), JSONError::invalidJSON);
    EXPECT_FALSE(JSON::makeArray({std::numeric_limits<double>::infinity()}).rawString().has_value());
    EXPECT_EQ(*JSON::makeArray({1, "a"}).rawData(), "[1,\"a\"]");
}

TEST(JSONOutput, CompactWriterOfTheOptionsMap) {
    const JSON arr = JSON::makeArray({1, "say \"hi\"", nullptr});
    EXPECT_EQ(arr.rawString(compactMap()), R"([1,"say \"hi\"",null])");
    EXPECT_EQ(JSON::makeDictionary({{"k", "v"}}).rawString(compactMap()), R"({"k": "v"})");
    // Keys and control characters are escaped so the text stays valid JSON.
    EXPECT_EQ(JSON::makeDictionary({{"a\"b", "line\nbreak"}}).rawString(compactMap()),
              R"({"a\"b": "line\nbreak"})");
    EXPECT_EQ(JSON::makeDictionary({{"u", "a/b"}}).rawString(compactMap()), R"({"u": "a/b"})");
}

TEST(JSONOutput, CompactWriterDepthLimit) {
    const JSON nested = JSON::makeArray({JSON::makeArray({1})});
    const JSON flat = JSON::makeArray({1});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(nested.rawString(compactMap(2)).has_value());
    EXPECT_EQ(flat.rawString(compactMap(2)), "[1]");
    EXPECT_FALSE(flat.rawString(compactMap(1)).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "only a depth below 1 at the top is reported";

    testing::internal::CaptureStdout();
    EXPECT_FALSE(JSON(1).rawString(compactMap(0)).has_value());
    EXPECT_FALSE(flat.rawString(WritingOptionsMap{{writingOptionsKeys::maxObjextDepth, QVariant(0)}}).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not serialize object to JSON because: JSON is invalid.\n"
              "Could not serialize object to JSON because: JSON is invalid.\n");
}

TEST(JSONOutput, OptionsMapWithoutCompactUsesTheWriterOptions) {
    const JSON j = JSON::makeDictionary({{"a", 1}});
    EXPECT_EQ(j.rawString(WritingOptionsMap{}), "{\n  \"a\" : 1\n}");
    WritingOptionsMap m{{writingOptionsKeys::jsonSerialization, QVariant::fromValue(WritingOptions{})},
                        {writingOptionsKeys::castNilToNSNull, QVariant(QStringLiteral("yes"))}};
    EXPECT_EQ(j.rawString(m), R"({"a":1})") << "a non-boolean castNilToNSNull counts as false";
}

TEST(JSONOutput, StringifyParsesBytes) {
    EXPECT_EQ(JSON::stringify(JSON(QByteArray("[1]"))), "[\n  1\n]");
    EXPECT_EQ(JSON::stringify(JSON(QVariant(QDateTime::currentDateTime()))), "");
}
