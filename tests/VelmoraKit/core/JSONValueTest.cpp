// Kinds, construction, parsing and the error type of JSON values.
#include <QDateTime>
#include <QVariant>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "VelmoraKit/core/JSON.h"
#include "support/JSONPrinting.h"

using namespace velmora;
using Type = JSON::Type;

TEST(JSONValue, ParsedScalarsKeepTheirKind) {
    const JSON j = JSON::parse(R"([true, 1, 0, 1.0, -5, 18446744073709551615, 2.5e-3, "x", null, false])");
    ASSERT_EQ(j.type(), Type::array);
    const std::vector<Type> kinds = {Type::boolean, Type::number, Type::number, Type::number, Type::number,
                                     Type::number,  Type::number, Type::string, Type::null,   Type::boolean};
    ASSERT_EQ(j.count(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(j[i].type(), kinds[i]) << i;
    EXPECT_EQ(j[1].number()->kind(), JSONNumber::Kind::int64);
    EXPECT_EQ(j[3].number()->kind(), JSONNumber::Kind::float64);
    EXPECT_EQ(j[5].uInt64Value(), 18446744073709551615ull);
    EXPECT_EQ(j[4].intValue(), -5);
    EXPECT_FALSE(j[1].boolean().has_value()) << "an integer 1 is not a boolean";
}

TEST(JSONValue, IntegersBeyond64BitsReadAsFloatingPoint) {
    const JSON j = JSON::parse(R"([123456789012345678901234567890, -9223372036854775809, "99999999999999999999999", 5])");
    ASSERT_TRUE(j.exists());
    EXPECT_EQ(j[0].number()->kind(), JSONNumber::Kind::float64);
    EXPECT_DOUBLE_EQ(j[0].doubleValue(), 1.2345678901234568e29);
    EXPECT_DOUBLE_EQ(j[1].doubleValue(), -9223372036854775809.0);
    EXPECT_EQ(j[2].stringValue(), "99999999999999999999999") << "strings are left alone";
    EXPECT_EQ(j[3].number()->kind(), JSONNumber::Kind::int64);
    EXPECT_EQ(JSON::parse("[1e400]").error(), JSONError::invalidJSON);
}

TEST(JSONValue, ParsedObjectMembersAreNumbersNotBooleans) {
    const JSON j = JSON::parse(R"({"a": 1})");
    EXPECT_EQ(j.type(), Type::dictionary);
    EXPECT_EQ(j["a"].type(), Type::number);
    EXPECT_EQ(j["a"].intValue(), 1);
    EXPECT_FALSE(j.error());
}

TEST(JSONValue, InvalidTextIsNullWithAnErrorUnlikeAValidNull) {
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "[1] x", "\"\\ud800\"", "\xff\xfe"}) {
        const JSON j = JSON::parse(bad);
        EXPECT_EQ(j.type(), Type::null) << bad;
        EXPECT_EQ(j.error(), JSONError::invalidJSON) << bad;
        EXPECT_FALSE(j.exists()) << bad;
        EXPECT_FALSE(JSON::fromData(bad).has_value()) << bad;
    }
    const JSON valid = JSON::parse("null");
    EXPECT_EQ(valid.type(), Type::null);
    EXPECT_TRUE(valid.exists());
    // An invalid body passes its error down a look-up chain.
    EXPECT_EQ(JSON::parse("{oops")["results"][0]["id"].error(), JSONError::invalidJSON);
}

TEST(JSONValue, BuffersWithSpareRoomReadTheSame) {
    for (const char* text : {R"({"a": [1, "x", 2.5], "b": "a text long enough for the heap"})", "12", "{oops"}) {
        std::string s(text);
        s.reserve(256);
        QByteArray q(text);
        q.reserve(256);
        const JSON expected = JSON::parse(std::string_view(text));
        EXPECT_EQ(JSON::parse(s), expected) << text;
        EXPECT_EQ(JSON::parse(q), expected) << text;
        EXPECT_EQ(JSON::parse(s).error(), expected.error()) << text;
    }
}

// Room freed at the front of a buffer is not room after its data: reading
// there would run past the allocation (caught by the sanitizer build).
TEST(JSONValue, RoomBeforeTheDataIsNoPadding) {
    const QByteArray doc = R"({"items": [1, 2, 3], "name": "x"})";
    QByteArray q(512, ' ');
    q.append(doc);
    q.squeeze();
    q.remove(0, 512);
    ASSERT_EQ(q, doc);
    ASSERT_GE(q.capacity() - q.size(), 64);
    ASSERT_LT(q.data_ptr().freeSpaceAtEnd(), 64);
    const JSON j = JSON::parse(q);
    EXPECT_EQ(j["items"].count(), 3u);
    EXPECT_EQ(j["name"].string(), "x");
}

TEST(JSONValue, TopLevelScalarsParse) {
    EXPECT_EQ(JSON::parse("true").boolean(), true);
    EXPECT_EQ(JSON::parse(" 42 ").intValue(), 42);
    EXPECT_EQ(JSON::parse("\"hi\"").string(), "hi");
}

TEST(JSONValue, RepeatedKeyKeepsTheLastValue) {
    const JSON j = JSON::parse(R"({"a": 1, "b": 2, "a": 3})");
    EXPECT_EQ(j["a"].intValue(), 3);
    EXPECT_EQ(j.count(), 2u);
    const JSON literal = JSON::makeDictionary({{"k", 1}, {"k", 2}});
    EXPECT_EQ(literal["k"].intValue(), 2);
    EXPECT_EQ(literal.count(), 1u);
}

TEST(JSONValue, BytesAreParsedButTextIsAString) {
    const JSON fromBytes(QByteArray("[1,2]"));
    EXPECT_EQ(fromBytes.type(), Type::array);
    EXPECT_EQ(fromBytes.count(), 2u);
    const JSON fromText("[1,2]");
    EXPECT_EQ(fromText.type(), Type::string);
    EXPECT_EQ(JSON(QVariant(QByteArray("{\"a\":true}")))["a"].boolean(), true);
}

TEST(JSONValue, LiteralsClassify) {
    EXPECT_EQ(JSON(true).type(), Type::boolean);
    EXPECT_EQ(JSON(1).type(), Type::number);
    EXPECT_EQ(JSON(1.0).type(), Type::number);
    EXPECT_EQ(JSON("s").type(), Type::string);
    EXPECT_EQ(JSON('c').stringValue(), "c");
    EXPECT_EQ(JSON(nullptr).type(), Type::null);
    EXPECT_EQ(JSON::makeArray({1, "a", true}).count(), 3u);
    EXPECT_EQ(JSON(JSONNumber::boolean(true)).type(), Type::boolean) << "a boolean number is a boolean";
    EXPECT_EQ(JSON(std::uint64_t(5)).number()->kind(), JSONNumber::Kind::int64);
}

TEST(JSONValue, DynamicValuesAreClassifiedAndNestedJSONIsUnwrapped) {
    QVariantList list;
    list << QVariant::fromValue(JSON::makeArray({1, 2}));
    QVariantMap inner;
    inner["s"] = QVariant::fromValue(JSON("text"));
    list << inner << QVariant(qint8(3)) << QVariant(2.5f) << QVariant(true) << QVariant::fromValue(nullptr);
    const JSON j{QVariant(list)};
    ASSERT_EQ(j.type(), Type::array);
    EXPECT_EQ(j[0].type(), Type::array);
    EXPECT_EQ(j[1]["s"].string(), "text");
    EXPECT_EQ(j[2].intValue(), 3);
    EXPECT_EQ(j[3].number()->kind(), JSONNumber::Kind::float32);
    EXPECT_EQ(j[4].type(), Type::boolean);
    EXPECT_EQ(j[5].type(), Type::null);

    // Reading the object back gives plain values, not JSON wrappers.
    const QVariantList back = j.object().toList();
    EXPECT_EQ(back[0].metaType(), QMetaType::fromType<QVariantList>());
    EXPECT_EQ(back[1].toMap()["s"].metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(back[4].metaType(), QMetaType::fromType<bool>());
}

TEST(JSONValue, UnsupportedValuesAreUnknown) {
    const QVariant date(QDateTime::currentDateTimeUtc());
    const JSON j(date);
    EXPECT_EQ(j.type(), Type::unknown);
    EXPECT_EQ(j.error(), JSONError::unsupportedType);
    EXPECT_FALSE(JSON::fromRawValue(date).has_value());
    EXPECT_TRUE(JSON::fromRawValue(QVariant(5)).has_value());
    EXPECT_EQ(j.object().metaType(), QMetaType::fromType<std::nullptr_t>());
    // Nested inside a map it stays unknown and the map has no JSON text.
    QVariantMap map;
    map["when"] = date;
    const JSON holder{QVariant(map)};
    EXPECT_EQ(holder["when"].type(), Type::unknown);
    EXPECT_FALSE(holder.rawString().has_value());
}

TEST(JSONValue, SettingObjectClearsTheErrorAndReclassifies) {
    JSON j = JSON::makeDictionary({{"a", 1}})["missing"];
    ASSERT_EQ(j.error(), JSONError::notExist);
    j.setObject(QVariant(QStringLiteral("now text")));
    EXPECT_FALSE(j.error());
    EXPECT_EQ(j.type(), Type::string);
    j.setObject(JSON(QVariant(QDateTime::currentDateTime())));
    EXPECT_EQ(j.type(), Type::null) << "an unknown JSON's object is the null object";
    EXPECT_FALSE(j.error());
}

TEST(JSONValue, CopiesNeverShareChanges) {
    JSON a = JSON::parse(R"({"list": [1, 2], "inner": {"x": "a long text that is not inline"}})");
    const JSON b = a;
    a.set({"list", 0}, 9);
    a.set({"inner", "x"}, "changed");
    EXPECT_EQ((b["list", 0].intValue()), 1);
    EXPECT_EQ((b["inner", "x"].stringValue()), "a long text that is not inline");
    EXPECT_EQ((a["list", 0].intValue()), 9);
    EXPECT_EQ((a["inner", "x"].stringValue()), "changed");
}

TEST(JSONValue, AssigningAPartOfTheValueToItself) {
    JSON a = JSON::parse(R"({"inner": {"list": [1, "a text long enough for the heap"]}})");
    a = a.memberValue(0);
    EXPECT_EQ(a, JSON::parse(R"({"list": [1, "a text long enough for the heap"]})"));
    a = a.memberValue(0).elementsData()[1];
    EXPECT_EQ(a.stringValue(), "a text long enough for the heap");
    JSON b = JSON::parse(R"([[1, 2]])");
    b = std::move(const_cast<JSON&>(b.elementsData()[0]));
    EXPECT_EQ(b, JSON::makeArray({1, 2}));
}

TEST(JSONValue, InvalidUtf8InBuiltStringsIsReplaced) {
    const JSON j(std::string_view("ok\xff"));
    EXPECT_EQ(j.stringValue(), "ok\xEF\xBF\xBD");
}

TEST(JSONValue, LargeDictionariesFindEveryKey) {
    JSON::Dictionary members;
    for (int i = 0; i < 500; ++i) members["key" + std::to_string(i)] = i;
    JSON j(members);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(j["key" + std::to_string(i)].intValue(), i) << i;
    EXPECT_EQ(j["key500"].error(), JSONError::notExist);
    j.set({"key10"}, "replaced");
    EXPECT_EQ(j["key10"].stringValue(), "replaced");
    EXPECT_EQ(j.count(), 500u);
}

// Big documents: long texts, repeated keys with long values, a large array.
std::string bigDocument(int people) {
    std::string text = "{\"people\":[";
    for (int i = 0; i < people; ++i) {
        const std::string n = std::to_string(i);
        if (i) text += ',';
        text += "{\"id\":\"person number " + n + "\",\"note\":\"first note that is long " + n +
                "\",\"tags\":[\"a tag long enough for the heap\"," + n + "],\"note\":\"last note that is long " + n +
                "\"}";
    }
    return text + "],\"tail\":\"the last long text of the document\"}";
}

TEST(JSONValue, PiecesOfALargeDocumentOutliveItAnywhere) {
    const int people = 4000;
    JSON person;
    JSON note;
    JSON tags;
    JSON tail;
    {
        const JSON doc = JSON::parse(bigDocument(people));
        ASSERT_EQ(doc["people"].count(), static_cast<std::size_t>(people));
        EXPECT_EQ((doc["people", 7, "note"].stringValue()), "last note that is long 7");
        EXPECT_EQ((doc["people", 7].count()), 3u);
        person = doc["people", 1234];
        note = doc["people", 3999, "note"];
        tags = doc["people", 10, "tags"];
        tail = doc["tail"];
        EXPECT_EQ(doc, JSON::parse(bigDocument(people)));
    }
    // Changes to a kept piece copy or grow its block.
    person.set({"added"}, "a member added after the document went");
    person.set({"id"}, "replaced id that is long enough");
    tags.set({0}, "another long tag for the kept array");
    std::vector<JSON> churn;
    for (int i = 0; i < 20000; ++i) churn.emplace_back("filler text long enough to need the heap " + std::to_string(i));
    EXPECT_EQ(person["id"].stringValue(), "replaced id that is long enough");
    EXPECT_EQ(person["note"].stringValue(), "last note that is long 1234");
    EXPECT_EQ(person["added"].stringValue(), "a member added after the document went");
    EXPECT_EQ(note.stringValue(), "last note that is long 3999");
    EXPECT_EQ(tags, JSON::makeArray({"another long tag for the kept array", 10}));
    EXPECT_EQ(tail.stringValue(), "the last long text of the document");

    // The last holders may be on other threads.
    std::vector<JSON> pieces;
    {
        const JSON doc = JSON::parse(bigDocument(people));
        for (int i = 0; i < people; i += 97) pieces.push_back(doc["people", i, "tags", 0]);
    }
    std::thread([moved = std::move(pieces)]() mutable {
        for (const JSON& p : moved) EXPECT_EQ(p.stringValue(), "a tag long enough for the heap");
        moved.clear();
    }).join();
}

// A thread that read one long answer keeps nothing of it once the value is
// gone: the parser's buffers (many times the text) go with the parse.
TEST(JSONValue, ALargeDocumentLeavesNoBuffersOnItsThread) {
    const std::string text = bigDocument(30000);
    ASSERT_GT(text.size(), 4u << 20);
    const auto heap = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    std::thread([&] {
        JSON::parse(R"({"warm": "the thread's first small document"})");
        const std::size_t before = heap();
        {
            const JSON doc = JSON::parse(text);
            ASSERT_EQ(doc["people"].count(), 30000u);
        }
        const std::size_t after = heap();
        // Only the few spare regions kept for the next document stay.
        EXPECT_LT(after - std::min(after, before), text.size());
    }).join();
}

TEST(JSONError, CodesAndDescriptions) {
    struct Row {
        JSONError error;
        int code;
        std::string_view text;
    };
    const Row rows[] = {
        {JSONError::unsupportedType, 999, "It is an unsupported type."},
        {JSONError::indexOutOfBounds, 900, "Array Index is out of bounds."},
        {JSONError::elementTooDeep, 902,
         "Element too deep. Increase maxObjectDepth and make sure there is no reference loop."},
        {JSONError::wrongType, 901, "Couldn't merge, because the JSONs differ in type on top level."},
        {JSONError::notExist, 500, "Dictionary key does not exist."},
        {JSONError::invalidJSON, 490, "JSON is invalid."},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(errorCode(r.error), r.code);
        EXPECT_EQ(fromRaw<JSONError>(r.code), r.error);
        EXPECT_EQ(localizedDescription(r.error), r.text);
        EXPECT_EQ(errorUserInfo(r.error).at("NSLocalizedDescription"), r.text);
        EXPECT_EQ(errorDomain(r.error), errorDomain(JSONError::notExist));
    }
    EXPECT_FALSE(fromRaw<JSONError>(501).has_value());
    EXPECT_EQ(fromRaw<JSON::Type>(4), Type::dictionary);
    EXPECT_FALSE(fromRaw<JSON::Type>(7).has_value());
    EXPECT_EQ(rawValue(Type::unknown), 6);
}
