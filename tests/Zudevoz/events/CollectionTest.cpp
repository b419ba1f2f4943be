#include <gtest/gtest.h>

#include <QTimeZone>

#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/Snapshot.h"

using namespace zudevoz;
using velmora::JSON;

namespace {
std::shared_ptr<Snapshot> snapshot() {
    auto s = std::make_shared<Snapshot>();
    s->dorId = "d";
    s->deviceId = "dev";
    s->title = "t";
    s->application = "com.x";
    s->deepLink.store(QUrl("app://x"));
    s->metadata.store(JSON::makeDictionary({}));
    s->dorCreatedOn = s->dorLastUpdated = s->snapshotCapturedAt = QDateTime::currentDateTimeUtc();
    return s;
}
JSON roundTrip(const JSON& j) { return JSON::parse(*j.rawString()); }
} // namespace

TEST(CollectionTest, NewMomentWritesAllSevenKeys) {
    auto at = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    Collection m(at, std::nullopt, CollectionType::moment, {snapshot()}, nullptr);
    m.snapshotIds.mutate([](auto& ids) {
        ids.insert("a");
        ids.insert("a");
    });
    JSON j = roundTrip(m.toJSON());
    EXPECT_EQ(j.memberCount(), 7u);
    EXPECT_EQ(j["type"].stringValue(), "moment");
    EXPECT_EQ(j["snapshot_ids"].arrayValue().size(), 1u);
    for (const char* k : {"name", "triggered_by", "collection_id"}) EXPECT_TRUE(j[k].exists() && j[k].isNull()) << k;
    auto back = Collection::fromJSON(j);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->timestamp, at);
    EXPECT_EQ((*back)->numSnapshots(), 1);
    EXPECT_FALSE((*back)->triggeredBy);
}

TEST(CollectionTest, RequiredAndTolerantKeys) {
    Event trigger({Event::Name::Kind::seen, "d"}, Event::Sensor::attention, JSON::makeDictionary({}));
    Collection m(QDateTime::currentDateTimeUtc(), std::nullopt, CollectionType::moment, {}, nullptr);
    JSON base = roundTrip(m.toJSON());
    auto with = [&](const char* key, JSON value) {
        JSON j = base;
        j.set({key}, value);
        return Collection::fromJSON(j);
    };
    EXPECT_FALSE(with("snapshot_ids", JSON()));
    EXPECT_FALSE(with("type", "Moment"));
    auto tolerant = with("collection_id", 5);
    ASSERT_TRUE(tolerant);
    EXPECT_FALSE((*tolerant)->collectionId.load());
    EXPECT_TRUE(with("name", 5));
    EXPECT_TRUE(with("triggered_by", JSON::makeDictionary({{"id", "x"}})));
    auto triggered = with("triggered_by", roundTrip(trigger.toJSON()));
    ASSERT_TRUE(triggered);
    EXPECT_EQ((*triggered)->triggeredBy->id, trigger.id);
}

TEST(CollectionTest, BlobsCountFilesButNotThumbnails) {
    auto s = snapshot();
    s->screenshot.store(QUrl("file:///b/s.jpg"));
    s->thumbnail = QUrl("file:///b/t.jpg");
    s->icon = QUrl("file:///b/i.jpg");
    Collection m(QDateTime::currentDateTimeUtc(), std::nullopt, CollectionType::moment, {s}, nullptr);
    EXPECT_EQ(m.numBlobs(), 2);
    Collection empty(QDateTime::currentDateTimeUtc(), std::nullopt, CollectionType::moment, {}, nullptr);
    EXPECT_EQ(empty.numBlobs(), 0);
}
