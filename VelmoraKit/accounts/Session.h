#pragma once
// The records that carry the signed-in user: the identity provider's session,
// the backend's user record, the pair of them that survives a restart, and the
// body of the backend's user answer.
//
// Each record writes itself once into a keyed record (`PropertyListValue`);
// JSON and the keychain's property list carry that same record.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "VelmoraKit/accounts/PropertyList.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora {

// Why a keyed record did not read.
struct DecodingError {
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    std::string key; // the offending key; empty for the record itself

    static DecodingError keyNotFound(std::string key) { return {Kind::keyNotFound, std::move(key)}; }
    static DecodingError valueNotFound(std::string key) { return {Kind::valueNotFound, std::move(key)}; }
    static DecodingError typeMismatch(std::string key) { return {Kind::typeMismatch, std::move(key)}; }
    static DecodingError dataCorrupted() { return {Kind::dataCorrupted, {}}; }

    std::string description() const;
    JSONError asJSONError() const;
    bool operator==(const DecodingError&) const = default;
};

struct Session {
    // A session expiring sooner than this is renewed before its token is handed out.
    static constexpr std::int64_t refreshWindow = 604800;

    std::string accessToken;
    std::string idToken;
    std::string sub;
    QDateTime expiresIn; // the moment the access token expires, not a duration
    std::string tokenType;
    std::optional<std::string> refreshToken;
    std::optional<bool> verified;

    PropertyListValue toRecord() const;
    // The five required keys must be present, non-null and of their kind; a
    // present value of the wrong kind fails in any key.
    static std::expected<Session, DecodingError> fromRecord(const PropertyListValue& record);

    JSON toJSON() const { return toRecord().toJSON(); }
    static std::expected<Session, JSONError> fromJSON(const JSON& json);

    bool operator==(const Session&) const = default;
};

struct UserProfile {
    std::optional<std::string> id;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> communicationEmails;
    std::optional<std::vector<std::string>> identityEmails;
    std::optional<std::string> primaryEmail; // always the first of identityEmails
    std::optional<QUrl> picture;
    std::optional<std::string> timezone;
    std::optional<bool> dogfoodOptIn;

    // Absent values are written as null; names and pictures as one-element lists.
    PropertyListValue toRecord() const;
    // Lenient: a key that is missing, null or of another kind leaves its field
    // absent. Fails only when the value is not a keyed record.
    static std::expected<UserProfile, DecodingError> fromRecord(const PropertyListValue& record);

    JSON toJSON() const { return toRecord().toJSON(); }
    static std::expected<UserProfile, JSONError> fromJSON(const JSON& json);

    bool operator==(const UserProfile&) const = default;
};

struct UserSession {
    Session session;
    std::optional<UserProfile> profile; // absent until the backend's record was loaded

    PropertyListValue toRecord() const;
    static std::expected<UserSession, DecodingError> fromRecord(const PropertyListValue& record);

    JSON toJSON() const { return toRecord().toJSON(); }
    static std::expected<UserSession, JSONError> fromJSON(const JSON& json);

    bool operator==(const UserSession&) const = default;
};

// {"user": profile}; only ever read.
struct UserProfileResponse {
    UserProfile user;

    static std::expected<UserProfileResponse, DecodingError> fromRecord(const PropertyListValue& record);
    static std::expected<UserProfileResponse, JSONError> fromJSON(const JSON& json);
};

} // namespace velmora
