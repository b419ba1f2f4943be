#include <gtest/gtest.h>

#include <unordered_set>

#include "Zudevoz/events/Snapshot.h"
#include "Zudevoz/events/Tag.h"

using namespace zudevoz;
using velmora::JSON;

TEST(TagTest, KindsWriteTheirOwnKeysAndReadBackAsPlainTags) {
    JSON entity = JSON::parse(*EntityTag("e-1", "Ann").toJSON().rawString());
    EXPECT_EQ(entity.memberCount(), 5u);
    EXPECT_EQ(entity["entity_id"].stringValue(), "e-1");
    EXPECT_EQ(entity["name"].stringValue(), "Ann");
    EXPECT_EQ(entity["type"].stringValue(), "EntityTag");
    EXPECT_EQ(entity["key"].stringValue(), "e-1");
    EXPECT_EQ(entity["display_name"].stringValue(), "Ann");

    JSON keyword = JSON::parse(*KeywordTag("budget").toJSON().rawString());
    EXPECT_EQ(keyword["label"].stringValue(), "budget");
    EXPECT_EQ(keyword["key"].stringValue(), "budget");
    EXPECT_EQ(keyword["type"].stringValue(), "KeywordTag");

    auto a = Tag::fromJSON(entity), b = Tag::fromJSON(entity);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(typeid(**a), typeid(Tag));
    EXPECT_NE((*a)->id, (*b)->id);
    EXPECT_TRUE(**a == **b);
    EXPECT_EQ((*a)->type, TagType::entity);

    JSON bad = entity;
    bad.set({"type"}, "entity");
    EXPECT_FALSE(Tag::fromJSON(bad));
}

TEST(TagTest, BackendValuesAndEqualityByKey) {
    auto tags = Tag::createMany({JSON::parse(R"({"type":"MeetingTag","entity_id":"m","label":"x"})"),
                                 JSON::parse(R"({"type":"EntityTag"})"),
                                 JSON::parse(R"({"type":"EntityTag","entity_id":42,"label":"Bob"})"),
                                 JSON::parse(R"({"type":"KeywordTag","label":"plan"})"),
                                 JSON::parse(R"({"type":"keywordtag","label":"no"})")});
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0]->key, "");
    EXPECT_EQ(tags[1]->key, "42");
    EXPECT_EQ(tags[1]->displayName, "Bob");
    EXPECT_EQ(tags[2]->type, TagType::keyword);

    auto sameKey = std::make_shared<KeywordTag>("42");
    EXPECT_TRUE(*sameKey == *tags[1]);
    std::unordered_set<std::shared_ptr<Tag>, TagKeyHash, decltype([](auto& x, auto& y) { return *x == *y; })> set{tags[1], sameKey};
    EXPECT_EQ(set.size(), 1u);
}

TEST(TagTest, CollectionsWriteTheSnapshotIdOnlyWhenPresent) {
    auto s = std::make_shared<Snapshot>();
    s->dorId = "d";
    s->deviceId = "dev";
    s->title = "t";
    s->application = "com.x";
    s->deepLink.store(QUrl("app://x"));
    s->dorCreatedOn = s->dorLastUpdated = s->snapshotCapturedAt = QDateTime::currentDateTimeUtc();
    TagCollection c({std::make_shared<KeywordTag>("plan")}, s);
    JSON j = JSON::parse(*c.toJSON().rawString());
    EXPECT_FALSE(j["snapshot_id"].exists());
    j.set({"snapshot_id"}, JSON());
    auto back = TagCollection::fromJSON(j);
    ASSERT_TRUE(back);
    EXPECT_FALSE((*back)->snapshotId);
    EXPECT_EQ((*back)->tags[0]->key, "plan");
    j.set({"snapshot_id"}, 5);
    EXPECT_FALSE(TagCollection::fromJSON(j));
}
