#pragma once
// Reading the Ask records from the backend's JSON: the error a failed
// decoding gives, naming the member where it failed, and the readers the
// records share. Errors carry member paths, never the values themselves, so
// they may be logged.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <QDateTime>
#include <QUrl>

#include "VelmoraKit/core/JSON.h"

namespace velmora::app {

struct DecodingError {
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    // Members from the decoded object down, "thread.u_at" or "sources[2].type".
    std::string codingPath;
    std::string debugDescription;

    static DecodingError keyNotFound(std::string_view key);
    static DecodingError valueNotFound(std::string_view key, std::string description);
    static DecodingError typeMismatch(std::string_view key, std::string description);
    static DecodingError dataCorrupted(std::string_view key, std::string description);

    // The same error seen from the enclosing member `outer` (a key or "[n]").
    DecodingError within(std::string_view outer) const;
    // "<kind> at <path>: <debugDescription>"
    std::string description() const;
};

namespace decoding {

template <class T> using Result = std::expected<T, DecodingError>;

// A required member: missing, null or of another kind fails.
Result<std::string> string(const JSON& object, std::string_view key);
Result<bool> boolean(const JSON& object, std::string_view key);
// A required member that must be present; any value, null included.
Result<JSON> member(const JSON& object, std::string_view key);
// A member read when it is a string, absent otherwise (no failure).
std::optional<std::string> optionalString(const JSON& object, std::string_view key);
// A required member that must be a string forming a URL.
Result<QUrl> url(const JSON& object, std::string_view key);

// The elements of an array without copies (none for other kinds); valid
// while the array lives unchanged.
inline std::span<const JSON> elements(const JSON& array) { return {array.elementsData(), array.elementCount()}; }

// A link made from text as the backend writes it, in any form the sensors
// record (Mail's message link included); absent for empty text or text that
// is no URL.
std::optional<QUrl> urlFromText(std::string_view text);

} // namespace decoding
} // namespace velmora::app
