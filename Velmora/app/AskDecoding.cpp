#include "Velmora/app/AskDecoding.h"

#include "Zudevoz/capture/LinkText.h"

namespace velmora::app {

DecodingError DecodingError::keyNotFound(std::string_view key) {
    return {Kind::keyNotFound, std::string(key), "No value associated with key \"" + std::string(key) + "\""};
}
DecodingError DecodingError::valueNotFound(std::string_view key, std::string description) {
    return {Kind::valueNotFound, std::string(key), std::move(description)};
}
DecodingError DecodingError::typeMismatch(std::string_view key, std::string description) {
    return {Kind::typeMismatch, std::string(key), std::move(description)};
}
DecodingError DecodingError::dataCorrupted(std::string_view key, std::string description) {
    return {Kind::dataCorrupted, std::string(key), std::move(description)};
}

DecodingError DecodingError::within(std::string_view outer) const {
    DecodingError e = *this;
    if (e.codingPath.empty()) {
        e.codingPath = outer;
    } else if (!e.codingPath.empty() && e.codingPath.front() == '[') {
        e.codingPath = std::string(outer) + e.codingPath;
    } else {
        e.codingPath = std::string(outer) + "." + e.codingPath;
    }
    return e;
}

std::string DecodingError::description() const {
    const char* name = "dataCorrupted";
    switch (kind) {
    case Kind::keyNotFound: name = "keyNotFound"; break;
    case Kind::valueNotFound: name = "valueNotFound"; break;
    case Kind::typeMismatch: name = "typeMismatch"; break;
    case Kind::dataCorrupted: break;
    }
    std::string text = name;
    if (!codingPath.empty()) text += " at " + codingPath;
    return text + ": " + debugDescription;
}

namespace decoding {
namespace {

// The member, or why it cannot be read.
Result<JSON> present(const JSON& object, std::string_view key) {
    if (object.type() != JSON::Type::dictionary) {
        return std::unexpected(DecodingError::typeMismatch(key, "Expected to decode a dictionary but found another value"));
    }
    JSON value = object[key];
    if (!value.exists()) return std::unexpected(DecodingError::keyNotFound(key));
    return value;
}

} // namespace

Result<JSON> member(const JSON& object, std::string_view key) { return present(object, key); }

Result<std::string> string(const JSON& object, std::string_view key) {
    auto value = present(object, key);
    if (!value) return std::unexpected(value.error());
    if (value->isNull()) return std::unexpected(DecodingError::valueNotFound(key, "Expected a string but found null"));
    if (value->type() != JSON::Type::string) {
        return std::unexpected(DecodingError::typeMismatch(key, "Expected to decode a string but found another value"));
    }
    return std::string(value->stringView());
}

Result<bool> boolean(const JSON& object, std::string_view key) {
    auto value = present(object, key);
    if (!value) return std::unexpected(value.error());
    if (value->isNull()) return std::unexpected(DecodingError::valueNotFound(key, "Expected a Boolean but found null"));
    if (value->type() != JSON::Type::boolean) {
        return std::unexpected(DecodingError::typeMismatch(key, "Expected to decode a Boolean but found another value"));
    }
    return value->boolValue();
}

std::optional<std::string> optionalString(const JSON& object, std::string_view key) {
    if (object.type() != JSON::Type::dictionary) return std::nullopt;
    JSON value = object[key];
    if (value.type() != JSON::Type::string) return std::nullopt;
    return std::string(value.stringView());
}

Result<QUrl> url(const JSON& object, std::string_view key) {
    auto text = string(object, key);
    if (!text) return std::unexpected(text.error());
    auto link = urlFromText(*text);
    if (!link) return std::unexpected(DecodingError::dataCorrupted(key, "Invalid URL string."));
    return *link;
}

std::optional<QUrl> urlFromText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // As the capture side reads its own links: Mail's "message://%3c<id>%3e",
    // which a strict URL refuses, names the message all the same.
    QUrl link = zudevoz::linkFromText(text);
    if (!link.isValid() || link.isEmpty()) return std::nullopt;
    return link;
}

} // namespace decoding
} // namespace velmora::app
