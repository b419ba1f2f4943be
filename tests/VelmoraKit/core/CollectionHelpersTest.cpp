// List and map helpers, and JSON text to and from maps.
#include <algorithm>
#include <map>
#include <unordered_map>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <gtest/gtest.h>

#include "VelmoraKit/core/CollectionHelpers.h"

using namespace velmora;

namespace {
// Equality only: no hash and no ordering.
struct Plain {
    int v;
    bool operator==(const Plain&) const = default;
};
} // namespace

TEST(CollectionHelpers, RemoveDuplicatesKeepsFirstOccurrencesInOrder) {
    EXPECT_EQ(removeDuplicates(std::vector<int>{3, 1, 3, 2, 1}), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(removeDuplicates(std::vector<int>{}).empty());
    EXPECT_EQ(removeDuplicates(std::vector<std::string>{"b", "a", "b"}), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(removeDuplicates(QList<QString>{"x", "y", "x"}), (QList<QString>{"x", "y"}));
    // Ordered but not hashable, and equality only.
    using Pair = std::pair<int, int>;
    EXPECT_EQ(removeDuplicates(std::vector<Pair>{{1, 2}, {0, 0}, {1, 2}}), (std::vector<Pair>{{1, 2}, {0, 0}}));
    EXPECT_EQ(removeDuplicates(std::vector<Plain>{{2}, {1}, {2}}), (std::vector<Plain>{{2}, {1}}));
}

TEST(CollectionHelpers, SubtractingIsASetDifference) {
    auto r = subtracting(std::vector<int>{1, 2, 2, 3, 3}, std::vector<int>{2});
    std::sort(r.begin(), r.end());
    EXPECT_EQ(r, (std::vector<int>{1, 3}));
}

TEST(CollectionHelpers, ExistsStopsAtTheFirstMatch) {
    int calls = 0;
    EXPECT_TRUE(exists(std::vector<int>{1, 5, 7, 9}, [&](int v) {
        ++calls;
        return v > 4;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(exists(std::vector<int>{}, [](int) { return true; }));
    EXPECT_TRUE(excludes(std::vector<int>{1, 2}, 3));
    EXPECT_FALSE(excludes(std::vector<int>{1, 2}, 2));
}

TEST(CollectionHelpers, MapOperations) {
    std::map<std::string, int> m{{"a", 1}, {"b", 2}, {"c", 1}};
    EXPECT_EQ(allKeys(m, 1), (std::vector<std::string>{"a", "c"}));
    QMap<QString, int> q{{"x", 1}, {"y", 2}};
    EXPECT_EQ(allKeys(q, 2), (std::vector<QString>{"y"}));

    merge(m, std::map<std::string, int>{{"a", 9}, {"d", 4}});
    EXPECT_EQ(m, (std::map<std::string, int>{{"a", 9}, {"b", 2}, {"c", 1}, {"d", 4}}));
    merge(q, QMap<QString, int>{{"x", 5}});
    EXPECT_EQ(q.value("x"), 5);

    const auto before = m;
    removeValueForKeys(m, std::vector<std::string>{"zz", "yy"});
    EXPECT_EQ(m, before);
    removeValueForKeys(m, std::vector<std::string>{"a", "zz"});
    EXPECT_FALSE(m.contains("a"));
    removeValueForKeys(q, QStringList{"x"});
    EXPECT_FALSE(q.contains("x"));
    std::unordered_map<std::string, int> u{{"k", 1}};
    removeValueForKeys(u, std::vector<std::string>{"k"});
    EXPECT_TRUE(u.empty());
}

TEST(CollectionHelpers, FromJSONStringGivesMembersOfObjectsOnly) {
    for (const char* text : {"[1, 2]", "5", "", "{broken", "\"s\"", "null", "true"}) {
        EXPECT_TRUE(fromJSONString(text).isEmpty()) << text;
    }
    const QVariantMap m = fromJSONString(R"({"a": 1, "b": {"c": [true]}})");
    EXPECT_EQ(m.value("a").toLongLong(), 1);
    EXPECT_EQ(m.value("b").toMap().value("c").toList().value(0).toBool(), true);
}

TEST(CollectionHelpers, ToJSONStringIsPrettyTextOrEmpty) {
    QVariantMap m;
    m["a"] = 1;
    m["s"] = QStringLiteral("x");
    EXPECT_EQ(toJSONString(m), "{\n  \"a\" : 1,\n  \"s\" : \"x\"\n}");
    m["when"] = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(toJSONString(m), "");
    EXPECT_EQ(fromJSONString(toJSONString(QVariantMap{{"k", "v"}})).value("k").toString(), "v");
}

TEST(CollectionHelpers, TextToJSONAndBack) {
    EXPECT_EQ(toJSON("[1]").count(), 1u);
    EXPECT_EQ(toJSON("nope").error(), JSONError::invalidJSON);
    EXPECT_EQ(fromJSON(JSON::makeArray({1})), "[\n  1\n]");
    EXPECT_EQ(fromJSON(JSON("bare")), "bare");
    EXPECT_EQ(fromJSON(JSON(QVariant(QDateTime::currentDateTime()))), "");
}
