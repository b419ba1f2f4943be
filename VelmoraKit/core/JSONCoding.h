#pragma once
// How records are coded to and from JSON.
//
// A record type T takes part by declaring two members:
//
//   static std::expected<T, JSONError> fromJSON(const JSON& json);
//   JSON toJSON() const;
//
// (`fromJSON` may return std::optional<T> instead; nullopt reads as wrongType.)
// `decode<T>(json)` and `encode(value)` then work for T and for everything
// built from it: std::optional<T>, std::vector<T>, std::map<std::string, T>
// and Failable<T>. Built in: bool, integer and floating-point types,
// std::string, JSONNumber and JSON itself.
//
// Decoding is strict about kinds: a number is not a string, 5.5 is not an
// integer, true is not 1, and an integer must fit its type. A member that is
// missing fails with notExist, one of another kind with wrongType.
//
//   struct Meeting {
//       std::string id;
//       std::optional<std::string> title;
//       std::vector<Failable<Attendee>> attendees; // one bad entry does not fail the meeting
//
//       static std::expected<Meeting, JSONError> fromJSON(const JSON& json) {
//           JSONReader r(json);
//           Meeting m{.id = r.field<std::string>("id"),
//                     .title = r.optionalField<std::string>("title"),
//                     .attendees = r.field<std::vector<Failable<Attendee>>>("attendees")};
//           return r.finish(std::move(m));
//       }
//       JSON toJSON() const {
//           JSON json = JSON::makeDictionary({{"id", id}, {"attendees", encode(attendees)}});
//           setIfPresent(json, "title", title); // absent fields are left out
//           return json;
//       }
//   };
#include <cmath>
#include <concepts>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace velmora {

template <class T> struct JSONCoder; // specialised for each built-in family

template <class T>
concept JSONDecodableRecord = requires(const JSON& j) {
    { T::fromJSON(j) };
};
template <class T>
concept JSONEncodableRecord = requires(const T& t) {
    { t.toJSON() } -> std::convertible_to<JSON>;
};

template <class T> std::expected<T, JSONError> decode(const JSON& json) {
    if constexpr (JSONDecodableRecord<T>) {
        // A look-up that already failed keeps its own error.
        if (auto e = json.error(); e && json.type() != JSON::Type::unknown) return std::unexpected(*e);
        auto r = T::fromJSON(json);
        if constexpr (std::is_same_v<decltype(r), std::optional<T>>) {
            if (!r) return std::unexpected(JSONError::wrongType);
            return std::move(*r);
        } else {
            return r;
        }
    } else {
        return JSONCoder<T>::decode(json);
    }
}

template <class T> JSON encode(const T& value) {
    if constexpr (JSONEncodableRecord<T>) {
        return value.toJSON();
    } else {
        return JSONCoder<T>::encode(value);
    }
}

namespace detail {
inline std::unexpected<JSONError> kindMismatch(const JSON& json) {
    if (auto e = json.error(); e && json.type() != JSON::Type::unknown) return std::unexpected(*e);
    return std::unexpected(JSONError::wrongType);
}
} // namespace detail

template <> struct JSONCoder<JSON> {
    static std::expected<JSON, JSONError> decode(const JSON& json) {
        if (auto e = json.error(); e && json.type() != JSON::Type::unknown) return std::unexpected(*e);
        return json;
    }
    static JSON encode(const JSON& value) {
        JSON out;
        out.setObject(value);
        return out;
    }
};

template <> struct JSONCoder<bool> {
    static std::expected<bool, JSONError> decode(const JSON& json) {
        if (auto b = json.boolean()) return *b;
        return detail::kindMismatch(json);
    }
    static JSON encode(bool value) { return JSON(value); }
};

template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
struct JSONCoder<T> {
    static std::expected<T, JSONError> decode(const JSON& json) {
        if (json.type() != JSON::Type::number) return detail::kindMismatch(json);
        const JSONNumber n = *json.number();
        if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(n.doubleValue());
        } else {
            // The value must be a whole number that the type holds exactly.
            if (!n.isInteger()) {
                const double d = n.doubleValue();
                if (!std::isfinite(d) || d != std::trunc(d)) return std::unexpected(JSONError::wrongType);
                if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
                    d >= static_cast<double>(std::numeric_limits<T>::max()) + 1.0) {
                    return std::unexpected(JSONError::wrongType);
                }
                return static_cast<T>(d);
            }
            if (n.kind() == JSONNumber::Kind::uint64) {
                if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) return static_cast<T>(n.rawUInt());
                return std::unexpected(JSONError::wrongType);
            }
            const std::int64_t i = n.rawInt();
            if constexpr (std::is_signed_v<T>) {
                if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    i > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                    return std::unexpected(JSONError::wrongType);
                }
            } else {
                if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                    return std::unexpected(JSONError::wrongType);
                }
            }
            return static_cast<T>(i);
        }
    }
    static JSON encode(T value) { return JSON(JSONNumber(value)); }
};

template <> struct JSONCoder<JSONNumber> {
    static std::expected<JSONNumber, JSONError> decode(const JSON& json) {
        if (json.type() == JSON::Type::number) return *json.number();
        return detail::kindMismatch(json);
    }
    static JSON encode(JSONNumber value) { return JSON(value); }
};

template <> struct JSONCoder<std::string> {
    static std::expected<std::string, JSONError> decode(const JSON& json) {
        if (json.type() == JSON::Type::string) return std::string(json.stringView());
        return detail::kindMismatch(json);
    }
    static JSON encode(const std::string& value) { return JSON(value); }
};

// Null reads as absent; anything else must decode as T.
template <class T> struct JSONCoder<std::optional<T>> {
    static std::expected<std::optional<T>, JSONError> decode(const JSON& json) {
        std::expected<std::optional<T>, JSONError> out(std::in_place);
        if (json.isNull() && json.exists()) return out;
        auto v = velmora::decode<T>(json);
        if (!v) return std::unexpected(v.error());
        out->emplace(std::move(*v));
        return out;
    }
    static JSON encode(const std::optional<T>& value) { return value ? velmora::encode(*value) : JSON(); }
};

template <class T> struct JSONCoder<std::vector<T>> {
    static std::expected<std::vector<T>, JSONError> decode(const JSON& json) {
        if (json.type() != JSON::Type::array) return detail::kindMismatch(json);
        std::vector<T> out;
        const std::size_t n = json.elementCount();
        out.reserve(n);
        const JSON* items = json.elementsData();
        for (std::size_t i = 0; i < n; ++i) {
            auto v = velmora::decode<T>(items[i]);
            if (!v) return std::unexpected(v.error());
            out.push_back(std::move(*v));
        }
        return out;
    }
    static JSON encode(const std::vector<T>& values) {
        JSON::Array items;
        items.reserve(values.size());
        for (const T& v : values) items.push_back(velmora::encode(v));
        return JSON(std::move(items));
    }
};

template <class T> struct JSONCoder<std::map<std::string, T>> {
    static std::expected<std::map<std::string, T>, JSONError> decode(const JSON& json) {
        if (json.type() != JSON::Type::dictionary) return detail::kindMismatch(json);
        std::map<std::string, T> out;
        for (std::size_t i = 0; i < json.memberCount(); ++i) {
            auto v = velmora::decode<T>(json.memberValue(i));
            if (!v) return std::unexpected(v.error());
            out.emplace(std::string(json.memberKey(i)), std::move(*v));
        }
        return out;
    }
    static JSON encode(const std::map<std::string, T>& values) {
        JSON out = JSON::makeDictionary({});
        for (const auto& [k, v] : values) out.set({k}, velmora::encode(v));
        return out;
    }
};

// Reads the members of a record, keeping the first failure. Failed reads give
// a default-made value, so a record can be built in one expression and
// checked once with finish().
class JSONReader {
public:
    // Reads `json` where it is: it must outlive the reader (a record's
    // fromJSON argument does).
    explicit JSONReader(const JSON& json) : json_(&json) { check(); }
    // A temporary is kept by the reader.
    explicit JSONReader(JSON&& json) : kept_(std::move(json)), json_(&kept_) { check(); }
    JSONReader(const JSONReader&) = delete;
    JSONReader& operator=(const JSONReader&) = delete;

    // A required member.
    template <class T> T field(std::string_view key) {
        std::uint8_t err = 0;
        const JSON* m = memberAt(key, err);
        return required<T>(m, err);
    }
    // Missing or null gives nullopt; present but undecodable is a failure.
    template <class T> std::optional<T> optionalField(std::string_view key) {
        std::uint8_t err = 0;
        const JSON* m = memberAt(key, err);
        if (err || m->isNull()) return std::nullopt;
        return required<T>(m, err);
    }
    // Missing, null or undecodable gives `fallback`.
    template <class T> T fieldOr(std::string_view key, T fallback) {
        std::uint8_t err = 0;
        const JSON* m = memberAt(key, err);
        auto v = err ? decode<T>(JSON::failureFromSlot(err)) : decode<T>(*m);
        return v ? std::move(*v) : std::move(fallback);
    }

    bool ok() const noexcept { return !error_; }
    std::optional<JSONError> error() const noexcept { return error_; }
    void fail(JSONError e) noexcept {
        if (!error_) error_ = e;
    }
    template <class T> std::expected<T, JSONError> finish(T&& value) const {
        if (error_) return std::unexpected(*error_);
        return std::forward<T>(value);
    }

private:
    // Members are read in place rather than copied out first: `err` receives
    // the look-up's failure, as json_[key] would carry it.
    const JSON* memberAt(std::string_view key, std::uint8_t& err) const noexcept { return json_->stepKey(key, err); }
    void check() noexcept {
        if (json_->type() != JSON::Type::dictionary) fail(json_->error().value_or(JSONError::wrongType));
    }
    template <class T> T required(const JSON* m, std::uint8_t err) {
        auto v = err ? decode<T>(JSON::failureFromSlot(err)) : decode<T>(*m);
        if (!v) {
            fail(v.error());
            return T();
        }
        return std::move(*v);
    }

    JSON kept_;
    const JSON* json_;
    std::optional<JSONError> error_;
};

// Sets `key` of a dictionary when the value is present; leaves it out otherwise.
template <class T> void setIfPresent(JSON& dictionary, std::string_view key, const std::optional<T>& value) {
    if (value) dictionary.set({key}, encode(*value));
}

} // namespace velmora
