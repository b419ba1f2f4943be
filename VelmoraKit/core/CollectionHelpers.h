#pragma once
// Small operations on lists and maps, and the conversions between texts, maps
// and JSON text. The list operations take any std::vector or QList; the map
// operations take std::map, std::unordered_map, QMap and QHash.
#include <concepts>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QVariantMap>

#include "VelmoraKit/core/JSON.h"

namespace velmora {

namespace detail {
template <class T>
concept StdHashable = requires(const T& t) {
    { std::hash<T>{}(t) } -> std::convertible_to<std::size_t>;
};
template <class T>
concept LessComparable = requires(const T& a, const T& b) {
    { a < b } -> std::convertible_to<bool>;
};
template <class M, class It>
concept QtStyleIterator = requires(It it) {
    it.key();
    it.value();
};
} // namespace detail

// True as soon as one element satisfies `predicate`, tested in order.
template <class List, class Predicate> bool exists(const List& list, Predicate&& predicate) {
    for (const auto& e : list) {
        if (predicate(e)) return true;
    }
    return false;
}

// True when no element equals `element`.
template <class List, class T> bool excludes(const List& list, const T& element) {
    for (const auto& e : list) {
        if (e == element) return false;
    }
    return true;
}

// The first occurrence of every element, in the list's order. Linear for
// hashable elements, n log n for ordered ones, quadratic otherwise.
template <class List> List removeDuplicates(const List& list) {
    using T = std::remove_cvref_t<decltype(*std::begin(list))>;
    List out;
    if constexpr (detail::StdHashable<T>) {
        struct Hash {
            std::size_t operator()(const T* p) const { return std::hash<T>{}(*p); }
        };
        struct Equal {
            bool operator()(const T* a, const T* b) const { return *a == *b; }
        };
        std::unordered_set<const T*, Hash, Equal> seen;
        seen.reserve(static_cast<std::size_t>(list.size()));
        for (const T& e : list) {
            if (seen.insert(&e).second) out.push_back(e);
        }
    } else if constexpr (detail::LessComparable<T>) {
        struct Less {
            bool operator()(const T* a, const T* b) const { return *a < *b; }
        };
        std::set<const T*, Less> seen;
        for (const T& e : list) {
            if (seen.insert(&e).second) out.push_back(e);
        }
    } else {
        for (const T& e : list) {
            if (excludes(out, e)) out.push_back(e);
        }
    }
    return out;
}

// The distinct elements of `list` that do not occur in `other`, in no
// particular order (a set difference).
template <class List> List subtracting(const List& list, const List& other) {
    using T = std::remove_cvref_t<decltype(*std::begin(list))>;
    std::unordered_set<T> remove(std::begin(other), std::end(other));
    std::unordered_set<T> kept;
    for (const T& e : list) {
        if (!remove.contains(e)) kept.insert(e);
    }
    return List(kept.begin(), kept.end());
}

// The keys whose value equals `value`, in the map's order.
template <class Map, class V> auto allKeys(const Map& map, const V& value) {
    using It = typename Map::const_iterator;
    if constexpr (detail::QtStyleIterator<Map, It>) {
        std::vector<typename Map::key_type> keys;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.value() == value) keys.push_back(it.key());
        }
        return keys;
    } else {
        std::vector<typename Map::key_type> keys;
        for (const auto& [k, v] : map) {
            if (v == value) keys.push_back(k);
        }
        return keys;
    }
}

// Removes every listed key; absent keys are ignored.
template <class Map, class Keys> void removeValueForKeys(Map& map, const Keys& keys) {
    for (const auto& k : keys) {
        if constexpr (requires { map.remove(k); }) {
            map.remove(k);
        } else {
            map.erase(k);
        }
    }
}

// Sets every pair of `dict` in `map`; on equal keys `dict`'s value wins.
template <class Map> void merge(Map& map, const Map& dict) {
    using It = typename Map::const_iterator;
    if constexpr (detail::QtStyleIterator<Map, It>) {
        for (auto it = dict.cbegin(); it != dict.cend(); ++it) map.insert(it.key(), it.value());
    } else {
        for (const auto& [k, v] : dict) map.insert_or_assign(k, v);
    }
}

// The map as pretty-printed JSON text; "" when a value has no JSON form.
std::string toJSONString(const QVariantMap& map);
// The members of the JSON object in `text`; empty for anything else,
// unreadable text included.
QVariantMap fromJSONString(std::string_view text);
// The text parsed as JSON (unreadable text gives null with invalidJSON).
JSON toJSON(std::string_view text);
// The value's pretty-printed text; "" when it has none.
std::string fromJSON(const JSON& json);

} // namespace velmora
