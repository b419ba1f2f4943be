#pragma once
// A keyed-record value that carries what both JSON and property lists hold,
// plus dates and data, and its "bplist00" binary form.
//
// The account records write themselves into this value once; JSON and the
// keychain's property list are two carriers of it. Null is a value of its own
// (the binary form writes it with the format's null marker).
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QDateTime>

#include "VelmoraKit/core/JSON.h"

namespace velmora {

class PropertyListValue {
public:
    // A point in time as seconds since 2001-01-01 00:00:00 UTC, as the binary form stores it.
    struct Date {
        double secondsSinceReferenceDate = 0;
        static Date from(const QDateTime& time);
        QDateTime toDateTime() const;
        bool operator==(const Date&) const = default;
    };
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Array = std::vector<PropertyListValue>;
    using Dictionary = std::map<std::string, PropertyListValue, std::less<>>;
    using Storage = std::variant<Null, bool, std::int64_t, double, std::string, Date, QByteArray, Array, Dictionary>;

    PropertyListValue() = default;
    PropertyListValue(Null) {}
    PropertyListValue(bool b) : v_(b) {}
    PropertyListValue(std::int64_t i) : v_(i) {}
    PropertyListValue(int i) : v_(std::int64_t{i}) {}
    PropertyListValue(double d) : v_(d) {}
    PropertyListValue(std::string s) : v_(std::move(s)) {}
    PropertyListValue(const char* s) : v_(std::string(s)) {}
    PropertyListValue(Date d) : v_(d) {}
    PropertyListValue(QByteArray data) : v_(std::move(data)) {}
    PropertyListValue(Array a) : v_(std::move(a)) {}
    PropertyListValue(Dictionary d) : v_(std::move(d)) {}

    const Storage& storage() const { return v_; }
    bool isNull() const { return std::holds_alternative<Null>(v_); }
    template <class T> const T* get() const { return std::get_if<T>(&v_); }

    // Dictionary member, or nullptr when this is no dictionary or has no such key.
    const PropertyListValue* member(std::string_view key) const;

    bool operator==(const PropertyListValue&) const = default;

    // JSON carries dates as seconds since 1970 (a number) and data as base64 text.
    JSON toJSON() const;
    static PropertyListValue fromJSON(const JSON& json);

private:
    Storage v_;
};

enum class PropertyListError { invalidHeader, corrupt, tooDeep, unsupportedObject, tooLarge };
std::string_view description(PropertyListError error);

// The binary property-list form ("bplist00").
QByteArray encodeBinaryPropertyList(const PropertyListValue& value);
// Refuses truncated, cyclic, too deep or otherwise malformed input without reading out of bounds,
// and input that expands (objects referenced many times over) past a fixed number of values or bytes.
std::expected<PropertyListValue, PropertyListError> decodeBinaryPropertyList(const QByteArray& bytes);

} // namespace velmora
