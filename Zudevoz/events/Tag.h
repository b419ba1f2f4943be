#pragma once
// Keywords and entities attached to a snapshot, built from backend JSON.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace zudevoz {

class Snapshot;

enum class TagType { keyword, meeting, entity };
std::string_view rawValue(TagType type);
std::optional<TagType> tagTypeFromRaw(std::string_view text);

class Tag {
public:
    Tag(std::string key, std::string displayName, TagType type);
    virtual ~Tag() = default;

    std::string id; // made anew by every construction, decoding included
    std::string key;
    std::string displayName;
    TagType type;

    // Equal by key alone.
    friend bool operator==(const Tag& a, const Tag& b) { return a.key == b.key; }

    virtual velmora::JSON toJSON() const;
    // Always a plain tag: the kinds' own keys are not read.
    static std::expected<std::shared_ptr<Tag>, velmora::JSONError> fromJSON(const velmora::JSON& json);

    // From the backend's form {"type", "entity_id", "label"}; none for other kinds.
    static std::shared_ptr<Tag> create(const velmora::JSON& backend);
    static std::vector<std::shared_ptr<Tag>> createMany(const std::vector<velmora::JSON>& backend);
};

struct TagKeyHash {
    std::size_t operator()(const std::shared_ptr<Tag>& t) const { return std::hash<std::string>()(t->key); }
};

class EntityTag : public Tag {
public:
    EntityTag(std::string entityId, std::string name);
    static std::shared_ptr<EntityTag> fromBackend(const velmora::JSON& backend);
    velmora::JSON toJSON() const override;
};

class KeywordTag : public Tag {
public:
    explicit KeywordTag(std::string label);
    static std::shared_ptr<KeywordTag> fromBackend(const velmora::JSON& backend);
    velmora::JSON toJSON() const override;
};

class TagCollection {
public:
    TagCollection(std::vector<std::shared_ptr<Tag>> tags, std::shared_ptr<Snapshot> snapshot);

    std::vector<std::shared_ptr<Tag>> tags;
    std::shared_ptr<Snapshot> snapshot;
    std::optional<std::string> snapshotId;

    void wipe();
    velmora::JSON toJSON() const;
    static std::expected<std::shared_ptr<TagCollection>, velmora::JSONError> fromJSON(const velmora::JSON& json);
};

} // namespace zudevoz
