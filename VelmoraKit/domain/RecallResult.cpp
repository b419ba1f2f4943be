#include "VelmoraKit/domain/RecallResult.h"

#include <array>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 4> kindKeys{"person", "item", "thread", "meeting"};

template <class Record, class Hit> std::expected<RecallItem, RecallItem::DecodingError> payload(const JSON& wrapper) {
    if (wrapper.type() != JSON::Type::dictionary) {
        return std::unexpected(RecallItem::DecodingError{JSONError::wrongType, "the hit's value is not an object"});
    }
    auto record = decode<Record>(wrapper["data"]);
    if (!record) {
        return std::unexpected(RecallItem::DecodingError{record.error(), std::string(localizedDescription(record.error()))});
    }
    return RecallItem(Hit{std::move(*record)});
}

} // namespace

std::string_view RecallItem::kind() const { return kindKeys[value_.index()]; }

std::expected<RecallItem, RecallItem::DecodingError> RecallItem::decode(const JSON& json) {
    if (json.type() != JSON::Type::dictionary) {
        return std::unexpected(DecodingError{JSONError::wrongType, "a hit is not an object"});
    }
    int found = -1;
    int count = 0;
    for (std::size_t i = 0; i < kindKeys.size(); ++i) {
        if (json[kindKeys[i]].exists()) {
            found = static_cast<int>(i);
            ++count;
        }
    }
    if (count != 1) return std::unexpected(DecodingError{JSONError::wrongType, invalidKeyCount});
    const JSON wrapper = json[kindKeys[static_cast<std::size_t>(found)]];
    switch (found) {
    case 0: return payload<VelmoraAttendee, Person>(wrapper);
    case 1: return payload<VelmoraItem, Item>(wrapper);
    case 2: return payload<VelmoraItem, Thread>(wrapper);
    default: return payload<VelmoraMeeting, MeetingHit>(wrapper);
    }
}

std::expected<RecallItem, JSONError> RecallItem::fromJSON(const JSON& json) {
    auto item = decode(json);
    if (!item) return std::unexpected(item.error().code);
    return std::move(*item);
}

JSON RecallItem::toJSON() const {
    const JSON data = std::visit([](const auto& hit) { return velmora::encode(hit.data); }, value_);
    return JSON::makeDictionary({{kind(), JSON::makeDictionary({{"data", data}})}});
}

std::expected<RecallResult, JSONError> RecallResult::fromJSON(const JSON& json) {
    JSONReader r(json);
    RecallResult result;
    result.term = r.field<std::string>("term");
    result.items = r.field<std::vector<RecallItem>>("items");
    return r.finish(std::move(result));
}

JSON RecallResult::toJSON() const { return JSON::makeDictionary({{"term", term}, {"items", encode(items)}}); }

} // namespace velmora
