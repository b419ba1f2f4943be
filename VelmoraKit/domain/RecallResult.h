#pragma once
// The answer of a memory search: the term and its typed hits.
//   hit:    {"person" | "item" | "thread" | "meeting": {"data": <record>}}
//   result: {"term": ..., "items": [hit, ...]}
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/VelmoraItem.h"
#include "VelmoraKit/domain/VelmoraMeeting.h"
#include "VelmoraKit/domain/VelmoraPeople.h"

namespace velmora {

class RecallItem {
public:
    struct Person {
        VelmoraAttendee data;
        bool operator==(const Person&) const = default;
    };
    struct Item {
        VelmoraItem data;
        bool operator==(const Item&) const = default;
    };
    struct Thread {
        VelmoraItem data;
        bool operator==(const Thread&) const = default;
    };
    struct MeetingHit {
        VelmoraMeeting data;
        bool operator==(const MeetingHit&) const = default;
    };
    using Case = std::variant<Person, Item, Thread, MeetingHit>;

    struct DecodingError {
        JSONError code;
        std::string description;
    };
    static constexpr const char* invalidKeyCount = "Invalid number of keys found, expected one.";

    RecallItem(Case value) : value_(std::move(value)) {}

    const Case& value() const { return value_; }
    template <class C> const C* get() const { return std::get_if<C>(&value_); }
    // "person", "item", "thread" or "meeting".
    std::string_view kind() const;

    // The decoding error with its description.
    static std::expected<RecallItem, DecodingError> decode(const JSON& json);
    static std::expected<RecallItem, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;

    bool operator==(const RecallItem&) const = default;

private:
    Case value_;
};

struct RecallResult {
    std::string term;
    std::vector<RecallItem> items;

    // Strict: one hit that fails fails the result.
    static std::expected<RecallResult, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
};

} // namespace velmora
