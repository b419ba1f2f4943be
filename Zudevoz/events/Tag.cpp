#include "Zudevoz/events/Tag.h"

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/events/Snapshot.h"

namespace zudevoz {

using velmora::JSON;
using velmora::JSONError;

std::string_view rawValue(TagType type) {
    switch (type) {
    case TagType::keyword: return "KeywordTag";
    case TagType::meeting: return "MeetingTag";
    case TagType::entity: return "EntityTag";
    }
    return {};
}

std::optional<TagType> tagTypeFromRaw(std::string_view text) {
    for (auto t : {TagType::keyword, TagType::meeting, TagType::entity})
        if (rawValue(t) == text) return t;
    return std::nullopt;
}

Tag::Tag(std::string key_, std::string displayName_, TagType type_)
    : id(velmora::VelmoraKit::Util::generateBase62(12)), key(std::move(key_)), displayName(std::move(displayName_)), type(type_) {}

JSON Tag::toJSON() const {
    return JSON::makeDictionary({{"type", rawValue(type)}, {"key", key}, {"display_name", displayName}});
}

std::expected<std::shared_ptr<Tag>, JSONError> Tag::fromJSON(const JSON& json) {
    velmora::JSONReader r(json);
    auto key = r.field<std::string>("key");
    auto typeText = r.field<std::string>("type");
    auto displayName = r.field<std::string>("display_name");
    if (!r.ok()) return std::unexpected(*r.error());
    auto type = tagTypeFromRaw(typeText);
    if (!type) return std::unexpected(JSONError::wrongType);
    return std::make_shared<Tag>(key, displayName, *type);
}

std::shared_ptr<Tag> Tag::create(const JSON& backend) {
    const std::string type = backend["type"].stringValue();
    if (type == "EntityTag") return EntityTag::fromBackend(backend);
    if (type == "KeywordTag") return KeywordTag::fromBackend(backend);
    return nullptr;
}

std::vector<std::shared_ptr<Tag>> Tag::createMany(const std::vector<JSON>& backend) {
    std::vector<std::shared_ptr<Tag>> out;
    for (const auto& j : backend)
        if (auto t = create(j)) out.push_back(std::move(t));
    return out;
}

EntityTag::EntityTag(std::string entityId, std::string name) : Tag(std::move(entityId), std::move(name), TagType::entity) {}

std::shared_ptr<EntityTag> EntityTag::fromBackend(const JSON& backend) {
    return std::make_shared<EntityTag>(backend["entity_id"].stringValue(), backend["label"].stringValue());
}

JSON EntityTag::toJSON() const {
    JSON j = JSON::makeDictionary({{"entity_id", key}, {"name", displayName}});
    Tag::toJSON().forEachMember([&](std::string_view k, const JSON& v) { j.set({k}, v); });
    return j;
}

KeywordTag::KeywordTag(std::string label) : Tag(label, label, TagType::keyword) {}

std::shared_ptr<KeywordTag> KeywordTag::fromBackend(const JSON& backend) {
    return std::make_shared<KeywordTag>(backend["label"].stringValue());
}

JSON KeywordTag::toJSON() const {
    JSON j = JSON::makeDictionary({{"label", displayName}});
    Tag::toJSON().forEachMember([&](std::string_view k, const JSON& v) { j.set({k}, v); });
    return j;
}

TagCollection::TagCollection(std::vector<std::shared_ptr<Tag>> tags_, std::shared_ptr<Snapshot> snapshot_)
    : tags(std::move(tags_)), snapshot(std::move(snapshot_)) {}

void TagCollection::wipe() {
    if (snapshot) snapshot->wipe();
}

JSON TagCollection::toJSON() const {
    JSON::Array list;
    for (const auto& t : tags) list.push_back(t->toJSON());
    JSON j = JSON::makeDictionary({{"tags", JSON(std::move(list))}, {"snapshot", snapshot ? snapshot->toJSON() : JSON()}});
    if (snapshotId) j.set({"snapshot_id"}, *snapshotId);
    return j;
}

std::expected<std::shared_ptr<TagCollection>, JSONError> TagCollection::fromJSON(const JSON& json) {
    const JSON list = json["tags"];
    if (list.type() != JSON::Type::array) return std::unexpected(JSONError::wrongType);
    std::vector<std::shared_ptr<Tag>> tags;
    for (const JSON& t : list.arrayValue()) {
        auto tag = Tag::fromJSON(t);
        if (!tag) return std::unexpected(tag.error());
        tags.push_back(*tag);
    }
    auto snapshot = Snapshot::fromJSON(json["snapshot"]);
    if (!snapshot) return std::unexpected(snapshot.error());
    const JSON id = json["snapshot_id"];
    std::optional<std::string> snapshotId;
    if (id.exists() && !id.isNull()) {
        snapshotId = id.string();
        if (!snapshotId) return std::unexpected(JSONError::wrongType);
    }
    auto c = std::make_shared<TagCollection>(std::move(tags), *snapshot);
    c->snapshotId = snapshotId;
    return c;
}

} // namespace zudevoz
