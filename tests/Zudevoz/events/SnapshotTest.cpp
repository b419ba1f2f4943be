#include <gtest/gtest.h>

#include <QTimeZone>

#include "Zudevoz/events/Snapshot.h"

namespace snapshot_test {

using namespace zudevoz;
using velmora::JSON;

namespace {
std::shared_ptr<Snapshot> sample() {
    auto s = std::make_shared<Snapshot>();
    s->dorId = "d1";
    s->dorCreatedOn = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    s->dorLastUpdated = s->dorCreatedOn;
    s->snapshotCapturedAt = s->dorCreatedOn;
    s->deviceId = "dev";
    s->type = DOR::DORType::web;
    s->title = "T";
    s->application = "com.x";
    s->sensor = Sensor::web;
    s->metadata.store(JSON::makeDictionary({{"k", "v"}}));
    s->deepLink.store(QUrl("https://x.com/a/b"));
    return s;
}
JSON roundTrip(const JSON& j) { return JSON::parse(*j.rawString()); }
} // namespace

TEST(SnapshotTest, AllKeysWrittenAbsentOnesAsNull) {
    JSON j = roundTrip(sample()->toJSON());
    const char* keys[] = {"dor_id", "dor_created_on", "dor_last_updated", "window_id", "device_id", "appIcon", "type",
                          "title", "application", "source", "sensor", "snapshot_captured_at", "metadata", "screenshot",
                          "extracted", "position", "thumbnail", "deep_link", "screenshot_blob_id", "extracted_blob_id",
                          "source_blob_id", "icon_blob_id", "snapshot_id", "content_type", "item_type",
                          "source_too_large", "extracted_too_large"};
    EXPECT_EQ(j.memberCount(), std::size(keys));
    for (const char* k : keys) EXPECT_TRUE(j[k].exists()) << k;
    for (const char* k : {"appIcon", "source", "screenshot", "position", "snapshot_id", "icon_blob_id"})
        EXPECT_TRUE(j[k].isNull()) << k;
    auto back = Snapshot::fromJSON(j);
    ASSERT_TRUE(back);
    EXPECT_FALSE((*back)->icon);
    EXPECT_FALSE((*back)->snapshotId.load());
    EXPECT_EQ((*back)->dorCreatedOn.toSecsSinceEpoch(), 1700000000) << "whole seconds survive";
    EXPECT_EQ((*back)->deepLink.load(), QUrl("https://x.com/a/b"));
}

TEST(SnapshotTest, RoundTripKeepsFilesIdsAndPosition) {
    auto s = sample();
    s->icon = QUrl::fromLocalFile("/blobs/i.jpg");
    s->screenshot.store(QUrl::fromLocalFile("/blobs/s.jpg"));
    s->position = SnapshotPosition{1, 2, 3, 4};
    s->windowId = 77;
    s->snapshotId.store("snap");
    s->contentType = DOR::ContentType::article;
    s->sourceTooLarge = true;
    JSON j = roundTrip(s->toJSON());
    EXPECT_EQ(j["appIcon"].stringValue(), "file:///blobs/i.jpg");
    auto b = *Snapshot::fromJSON(j);
    EXPECT_EQ(b->icon, s->icon);
    EXPECT_EQ(b->screenshot.load(), s->screenshot.load());
    EXPECT_EQ(b->position, s->position);
    EXPECT_EQ(b->windowId, 77u);
    EXPECT_EQ(b->snapshotId.load(), "snap");
    EXPECT_EQ(b->contentType, DOR::ContentType::article);
    EXPECT_TRUE(b->sourceTooLarge);
    EXPECT_EQ(b->metadata.load()["k"].stringValue(), "v");
}

TEST(SnapshotTest, RequiredAndTolerantKeys) {
    JSON base = roundTrip(sample()->toJSON());
    auto without = [&](const char* key) {
        auto m = base.dictionaryValue();
        m.erase(key);
        return JSON(m);
    };
    for (const char* k : {"source_too_large", "extracted_too_large", "dor_id", "deep_link", "metadata", "snapshot_captured_at"})
        EXPECT_FALSE(Snapshot::fromJSON(without(k))) << k;
    for (const char* k : {"window_id", "position", "appIcon"}) EXPECT_TRUE(Snapshot::fromJSON(without(k))) << k;

    JSON odd = base;
    odd.set({"window_id"}, "12");
    odd.set({"metadata"}, JSON());
    odd.set({"position"}, JSON::makeDictionary({{"x", 1}, {"y", 2}, {"w", 3}}));
    odd.set({"icon"}, "file:///x.jpg");
    auto s = Snapshot::fromJSON(odd);
    ASSERT_TRUE(s);
    EXPECT_FALSE((*s)->windowId);
    EXPECT_TRUE((*s)->metadata.load().isNull());
    EXPECT_FALSE((*s)->position);
    EXPECT_FALSE((*s)->icon);
}

TEST(SnapshotTest, StripsBulkyKeysAndKeepsIdsOnReset) {
    auto s = sample();
    s->metadata.store(JSON::parse(R"({"source":"<html>","extracted":"t","screenshot":"data:","x":1,"y":2,"screenshotWidth":3,"screenshotHeight":4,"tabId":"9"})"));
    s->stripCapturedKeys();
    JSON m = s->metadata.load();
    EXPECT_EQ(m.memberCount(), 1u);
    EXPECT_EQ(m["tabId"].stringValue(), "9");
    s->metadata.store(JSON("text"));
    s->stripCapturedKeys();
    EXPECT_TRUE(s->metadata.load().isNull());

    s->snapshotId.store("keep");
    s->iconBlobId.store("i");
    s->resetCachedIds();
    EXPECT_FALSE(s->iconBlobId.load());
    EXPECT_EQ(s->snapshotId.load(), "keep");
}

}  // namespace snapshot_test
