#include "Zudevoz/events/Collection.h"

#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/PersistedDate.h"
#include "Zudevoz/events/Snapshot.h"

namespace zudevoz {

using velmora::JSON;
using velmora::JSONError;

Collection::Collection(QDateTime timestamp_, std::optional<std::string> name_, CollectionType type_,
                       std::vector<std::shared_ptr<Snapshot>> snapshots_, std::shared_ptr<Event> triggeredBy_)
    : timestamp(std::move(timestamp_)),
      type(type_),
      name(std::move(name_)),
      snapshots(std::move(snapshots_)),
      triggeredBy(std::move(triggeredBy_)) {}

int Collection::numBlobs() const {
    int n = 0;
    for (const auto& s : snapshots) n += bool(s->source) + bool(s->extracted.load()) + bool(s->screenshot.load()) + bool(s->icon);
    return n;
}

void Collection::wipe() {
    for (const auto& s : snapshots) s->wipe();
}

JSON Collection::toJSON() const {
    JSON j = JSON::makeDictionary({});
    j.set({"timestamp"}, encodeDate(timestamp));
    j.set({"type"}, "moment");
    JSON::Array snaps;
    for (const auto& s : snapshots) snaps.push_back(s->toJSON());
    j.set({"snapshots"}, JSON(std::move(snaps)));
    JSON::Array ids;
    for (const auto& id : snapshotIds.load()) ids.emplace_back(id);
    j.set({"snapshot_ids"}, JSON(std::move(ids)));
    j.set({"name"}, name ? JSON(*name) : JSON());
    j.set({"triggered_by"}, triggeredBy ? triggeredBy->toJSON() : JSON());
    auto cid = collectionId.load();
    j.set({"collection_id"}, cid ? JSON(*cid) : JSON());
    return j;
}

std::expected<std::shared_ptr<Collection>, JSONError> Collection::fromJSON(const JSON& json) {
    auto timestamp = decodeDate(json["timestamp"]);
    if (!timestamp) return std::unexpected(JSONError::wrongType);
    if (json["type"].string() != std::optional<std::string>("moment")) return std::unexpected(JSONError::wrongType);
    const JSON snaps = json["snapshots"];
    if (snaps.type() != JSON::Type::array) return std::unexpected(JSONError::wrongType);
    std::vector<std::shared_ptr<Snapshot>> snapshots;
    for (const JSON& s : snaps.arrayValue()) {
        auto snap = Snapshot::fromJSON(s);
        if (!snap) return std::unexpected(snap.error());
        snapshots.push_back(*snap);
    }
    const JSON ids = json["snapshot_ids"];
    if (ids.type() != JSON::Type::array) return std::unexpected(JSONError::wrongType);
    std::set<std::string> idSet;
    for (const JSON& id : ids.arrayValue()) {
        auto s = id.string();
        if (!s) return std::unexpected(JSONError::wrongType);
        idSet.insert(*s);
    }
    std::shared_ptr<Event> trigger;
    if (auto e = Event::fromJSON(json["triggered_by"])) trigger = *e;
    auto c = std::make_shared<Collection>(*timestamp, json["name"].string(), CollectionType::moment, std::move(snapshots), trigger);
    c->snapshotIds.store(std::move(idSet));
    c->collectionId.store(json["collection_id"].string());
    return c;
}

} // namespace zudevoz
