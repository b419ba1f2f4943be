#pragma once
// The backend's memory search on a FakeBackend, held in memory:
//   GET /v1/brief/memory   the items whose title or content holds "query" (any
//                          case), of the asked "original_type" only (transcript,
//                          web, file, thread),
//                          narrowed by "app", "people" and "organizations"
//                          (comma-joined keys), `limit` at a time after
//                          "search_after"; "search_until" holds the first and
//                          last position of the page and is left out once
//                          nothing follows
//   GET /v1/memory/filters the filter options, without "apps" for "type" transcript
//
//   FakeBackend backend;
//   MemoryBackend memory(backend);
//   memory.add({.id = "m1", .title = "Plan", .deepLink = "https://example.com/plan"});
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QSize>

#include "support/FakeBackend.h"

namespace velmora::test {

class StackState;

class MemoryBackend {
public:
    struct Item {
        std::string id;
        std::string title;
        std::string bundleIdentifier = "com.apple.Safari";
        std::string type = "web"; // "transcription" for meetings
        std::string deepLink;     // https://example.com/<id> when empty
        std::string createdAt = "2024-05-02T09:15:00Z";
        std::string content;
        std::string platform = "zoom"; // meetings only
        std::optional<std::string> screenshotBlobId;
        std::vector<std::string> people;
        std::vector<std::string> organizations;
    };
    using Options = std::vector<std::pair<std::string, std::string>>; // key, name

    explicit MemoryBackend(FakeBackend& backend);
    ~MemoryBackend();
    MemoryBackend(const MemoryBackend&) = delete;
    MemoryBackend& operator=(const MemoryBackend&) = delete;

    void add(Item item);
    // Ahead of every other item, as the newest.
    void addNewest(Item item);
    void setItems(std::vector<Item> items);
    // The items held, in their order.
    std::vector<Item> items() const;
    // Changes the item of that id where it stands; false when there is none.
    bool change(const std::string& id, const std::function<void(Item&)>& changes);
    void remove(const std::string& id);

    // From now on every change of the items is kept in `state`; what a
    // stack kept there before replaces the items held now (the first time,
    // they are written).
    void keepIn(StackState& state);
    void setFilters(Options apps, Options people, Options organizations);
    // Searches of one "original_type" answer `status` (0: answered again).
    void fail(const std::string& originalType, int status);
    // Later answers of the search come `ms` after their request.
    void delay(int ms);
    // A picture served as the blob `id` (GET /v1/blob/<id>).
    void putBlob(const std::string& id, QByteArray png);
    // A screenshot of a page of `size` whose site has that colour, as PNG bytes.
    static QByteArray picture(QSize size, QColor color);

    // A search as asked and answered: its text, its filters' keys, the
    // titles of the page sent back, in order.
    struct Search {
        std::string query;
        std::string originalType;
        std::vector<std::string> apps, people, organizations;
        bool nextPage = false; // asked with "search_after"
        std::vector<std::string> titles;
        std::vector<std::string> deepLinks;
    };
    std::vector<Search> searches() const;

    // The item's object as the search returns it under "item"."data".
    static QJsonObject data(const Item& item);
    // {"hits": {"items": [...], "search_until"?: [first, last]}}
    static QByteArray hits(const std::vector<Item>& items, std::optional<std::pair<double, double>> searchUntil);

private:
    FakeBackend::Reply search(const FakeBackend::Request& request) const;
    FakeBackend::Reply filters(const FakeBackend::Request& request) const;

    FakeBackend& backend_;
    mutable std::mutex lock_;
    std::vector<Item> items_;
    Options apps_, people_, organizations_;
    int delayMs_ = 0;
    std::map<std::string, int> failing_;
    std::vector<std::string> blobs_;
    mutable std::vector<Search> searches_;
    StackState* state_ = nullptr;
};

} // namespace velmora::test
