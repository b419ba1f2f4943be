#pragma once
// A decoded member that becomes absent instead of failing its record: a list
// of Failable<Item> keeps the readable items when one of them is not.
#include <expected>
#include <optional>

#include "VelmoraKit/core/JSONCoding.h"

namespace velmora {

template <class T> struct Failable {
    std::optional<T> wrappedValue;

    // Fails only when there is no value to read at all (a missing member);
    // a value that does not decode as T gives an absent wrappedValue.
    static std::expected<Failable, JSONError> fromJSON(const JSON& json) {
        if (auto e = json.error(); e && json.type() != JSON::Type::unknown) return std::unexpected(*e);
        auto v = decode<T>(json);
        return Failable{v ? std::optional<T>(std::move(*v)) : std::nullopt};
    }
};

} // namespace velmora
