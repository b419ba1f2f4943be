// A memory search result from the backend's item object, and back.
#include <gtest/gtest.h>

#include "Velmora/app/MemoryItem.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/ui/ImageHelpers.h"

using namespace velmora;
using namespace velmora::app;

namespace {

std::string itemJSON(const std::string& replace = "", const std::string& cAt = "2024-05-02T09:15:00Z") {
    return R"({"id": "i1", "title": "<b>Plan</b>", "bundle_identifier": "com.example.none", "type": "web", "deep_link": "https://example.com/p",
               "c_at": ")" + cAt + R"(", "content": "Body")" + replace + "}";
}

TEST(MemoryItemTest, DecodingTable) {
    struct Case {
        const char* what;
        std::string json;
        bool decodes;
        std::string failure = "";
    };
    const Case cases[] = {
        {"zulu time", itemJSON(), true},
        {"offset time", itemJSON("", "2024-05-02T09:15:00+02:00"), true},
        {"fractional seconds", itemJSON("", "2024-05-02T09:15:00.250Z"), false,
         "typeMismatch at c_at: createdAt timestamp is not in expected format"},
        {"space and no zone", itemJSON("", "2024-05-02 09:15:00"), false, "typeMismatch at c_at: createdAt timestamp is not in expected format"},
        {"optional members of other kinds", itemJSON(R"(, "screenshot_blob_id": 42, "icon_blob_id": null, "favicon": "")"), true},
        {"a kind it does not know", R"({"id": "i", "title": "t", "bundle_identifier": "b", "type": "email", "deep_link": "https://x.y", "c_at": "2024-05-02T09:15:00Z", "content": ""})",
         false},
        {"no content", R"({"id": "i", "title": "t", "bundle_identifier": "b", "type": "file", "deep_link": "https://x.y", "c_at": "2024-05-02T09:15:00Z"})",
         false, "keyNotFound at content: No value associated with key \"content\""},
        {"a link that is no URL", R"({"id": "i", "title": "t", "bundle_identifier": "b", "type": "file", "deep_link": "", "c_at": "2024-05-02T09:15:00Z", "content": ""})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = MemoryItem::decode(JSON::parse(c.json));
        ASSERT_EQ(item.has_value(), c.decodes);
        if (!c.decodes && !c.failure.empty()) {
            EXPECT_EQ(item.error().description(), c.failure);
        }
    }
    auto item = *MemoryItem::decode(JSON::parse(itemJSON(R"(, "screenshot_blob_id": 42, "thumbnail_blob_id": "t1", "favicon": "")")));
    EXPECT_FALSE(item->screenshotBlobId);
    EXPECT_EQ(item->thumbnailBlobId, std::optional<std::string>("t1"));
    EXPECT_FALSE(item->favicon);
    EXPECT_EQ(item->createdAt, readISO8601("2024-05-02T09:15:00Z"));
    EXPECT_EQ(item->kind, MemoryItem::Kind::web);
}

TEST(MemoryItemTest, EveryLinkTheSensorsRecordDecodesAndIsWrittenBackAsItCame) {
    // Mail's message link is the one a strict URL refuses; the others are the
    // forms the browser, Messages, Contacts, Slack and Notion sensors write.
    const char* const links[] = {
        "message://%3cCAF1=plan@mail.example.com%3e",
        "message://%3ca+b@example.com%3e",
        "sms://open?message-guid=1234-ABCD",
        "https://example.com/a%20b?q=1#app",
        "file:///home/ada/Contacts/Metadata/0F1E.abcdp",
        "file:///home/ada/Reports/q3%20plan.pdf",
        "slack://channel?team=T1&id=C2",
        "notion://www.notion.so/Plan-0123",
    };
    for (const std::string link : links) {
        SCOPED_TRACE(link);
        auto item = MemoryItem::decode(JSON::parse(R"({"id": "i", "title": "t", "bundle_identifier": "b", "type": "abstract", "deep_link": ")" +
                                                   link + R"(", "favicon": ")" + link + R"(", "c_at": "2024-05-02T09:15:00Z", "content": ""})"));
        ASSERT_TRUE(item) << item.error().description();
        ASSERT_TRUE((*item)->favicon);
        const JSON json = (*item)->toJSON();
        EXPECT_EQ(json["deep_link"].stringValue(), link);
        EXPECT_EQ(json["favicon"].stringValue(), link);
    }
    // Text that is no link still fails the item.
    for (const char* text : {"message://%3c%3e", "http://exa mple.com/", "message://<a@b>"}) {
        EXPECT_FALSE(MemoryItem::decode(JSON::parse(std::string(R"({"id": "i", "title": "t", "bundle_identifier": "b", "type": "web", "deep_link": ")") +
                                                     text + R"(", "c_at": "2024-05-02T09:15:00Z", "content": ""})")))
            << text;
    }
}

TEST(MemoryItemTest, EncodesTheSameMembersWithNullsForAbsentOnes) {
    auto item = *MemoryItem::decode(JSON::parse(itemJSON(R"(, "icon_blob_id": "ic")")));
    const JSON json = item->toJSON();
    EXPECT_EQ(json["type"].stringValue(), "web");
    EXPECT_EQ(json["icon_blob_id"].stringValue(), "ic");
    for (const char* key : {"screenshot_blob_id", "thumbnail_blob_id", "favicon"}) {
        EXPECT_TRUE(json[key].exists() && json[key].isNull()) << key;
    }
    auto again = MemoryItem::decode(json);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->createdAt, item->createdAt);
    EXPECT_EQ((*again)->deepLink, item->deepLink);
}

TEST(MemoryItemTest, KindsColoursAndTheIconOfAnApplicationNotInstalled) {
    for (auto kind : {MemoryItem::Kind::transcription, MemoryItem::Kind::abstract, MemoryItem::Kind::file, MemoryItem::Kind::web_history,
                      MemoryItem::Kind::web}) {
        EXPECT_EQ(MemoryItem::kindFromRaw(MemoryItem::rawValue(kind)), kind);
    }
    EXPECT_EQ(MemoryItem::kindFromRaw("Web"), std::nullopt);
    EXPECT_EQ(MemoryItem::colorName(MemoryItem::Kind::web), MemoryItem::colorName(MemoryItem::Kind::web_history));
    EXPECT_EQ(MemoryItem::colorName(MemoryItem::Kind::transcription), "frost");
    auto item = *MemoryItem::decode(JSON::parse(itemJSON()));
    EXPECT_EQ(item->appIcon().bitmap(), NSImage::defaultAppIcon().bitmap());
}

} // namespace
