#include "VelmoraKit/accounts/Session.h"

#include <cmath>

#include <QTimeZone>

namespace velmora {

namespace {

using Value = PropertyListValue;

std::expected<const Value*, DecodingError> required(const Value& record, const std::string& key) {
    const Value* v = record.member(key);
    if (!v) return std::unexpected(DecodingError::keyNotFound(key));
    if (v->isNull()) return std::unexpected(DecodingError::valueNotFound(key));
    return v;
}

std::expected<std::string, DecodingError> requiredText(const Value& record, const std::string& key) {
    auto v = required(record, key);
    if (!v) return std::unexpected(v.error());
    if (const auto* s = (*v)->get<std::string>()) return *s;
    return std::unexpected(DecodingError::typeMismatch(key));
}

// Dates come as a property-list date, or from JSON as seconds since 1970.
std::optional<QDateTime> dateOf(const Value& v) {
    if (const auto* d = v.get<Value::Date>()) {
        QDateTime t = d->toDateTime();
        return t.isValid() ? std::optional(t) : std::nullopt;
    }
    double seconds;
    if (const auto* i = v.get<std::int64_t>()) {
        seconds = static_cast<double>(*i);
    } else if (const auto* f = v.get<double>()) {
        seconds = *f;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), QTimeZone::utc());
}

template <class T> std::expected<std::optional<T>, DecodingError> optionalOf(const Value& record, const std::string& key) {
    const Value* v = record.member(key);
    if (!v || v->isNull()) return std::optional<T>();
    if (const auto* x = v->get<T>()) return std::optional<T>(*x);
    return std::unexpected(DecodingError::typeMismatch(key));
}

// Lenient readers of the user record: anything unreadable is absent.
std::optional<std::string> textOf(const Value& record, std::string_view key) {
    const Value* v = record.member(key);
    if (!v) return std::nullopt;
    if (const auto* s = v->get<std::string>()) return *s;
    return std::nullopt;
}

std::optional<std::vector<std::string>> textsOf(const Value& record, std::string_view key) {
    const Value* v = record.member(key);
    if (!v) return std::nullopt;
    const auto* a = v->get<Value::Array>();
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (const auto& e : *a) {
        const auto* s = e.get<std::string>();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::optional<std::string> firstOf(const std::optional<std::vector<std::string>>& list) {
    if (!list || list->empty()) return std::nullopt;
    return list->front();
}

Value textOrNull(const std::optional<std::string>& s) { return s ? Value(*s) : Value(); }

Value textsOrNull(const std::optional<std::vector<std::string>>& list) {
    if (!list) return Value();
    Value::Array out;
    for (const auto& s : *list) out.emplace_back(s);
    return Value(std::move(out));
}

template <class T> std::expected<T, JSONError> viaRecord(const JSON& json) {
    if (auto e = json.error(); e && json.type() != JSON::Type::unknown) return std::unexpected(*e);
    auto r = T::fromRecord(Value::fromJSON(json));
    if (!r) return std::unexpected(r.error().asJSONError());
    return std::move(*r);
}

} // namespace

std::string DecodingError::description() const {
    switch (kind) {
    case Kind::keyNotFound: return "keyNotFound(\"" + key + "\")";
    case Kind::valueNotFound: return "valueNotFound(\"" + key + "\")";
    case Kind::typeMismatch: return "typeMismatch(\"" + key + "\")";
    case Kind::dataCorrupted: return "dataCorrupted";
    }
    return "dataCorrupted";
}

JSONError DecodingError::asJSONError() const {
    switch (kind) {
    case Kind::keyNotFound:
    case Kind::valueNotFound: return JSONError::notExist;
    default: return JSONError::wrongType;
    }
}

// ---- Session -----------------------------------------------------------------

PropertyListValue Session::toRecord() const {
    Value::Dictionary d{{"accessToken", Value(accessToken)},
                        {"idToken", Value(idToken)},
                        {"sub", Value(sub)},
                        {"expiresIn", Value(Value::Date::from(expiresIn))},
                        {"tokenType", Value(tokenType)}};
    if (refreshToken) d.emplace("refreshToken", Value(*refreshToken));
    if (verified) d.emplace("verified", Value(*verified));
    return Value(std::move(d));
}

std::expected<Session, DecodingError> Session::fromRecord(const PropertyListValue& record) {
    if (!record.get<Value::Dictionary>()) return std::unexpected(DecodingError::typeMismatch(""));
    Session s;
    auto access = requiredText(record, "accessToken");
    if (!access) return std::unexpected(access.error());
    auto id = requiredText(record, "idToken");
    if (!id) return std::unexpected(id.error());
    auto sub = requiredText(record, "sub");
    if (!sub) return std::unexpected(sub.error());
    auto expiry = required(record, "expiresIn");
    if (!expiry) return std::unexpected(expiry.error());
    auto date = dateOf(**expiry);
    if (!date) return std::unexpected(DecodingError::typeMismatch("expiresIn"));
    auto type = requiredText(record, "tokenType");
    if (!type) return std::unexpected(type.error());
    auto refresh = optionalOf<std::string>(record, "refreshToken");
    if (!refresh) return std::unexpected(refresh.error());
    auto verified = optionalOf<bool>(record, "verified");
    if (!verified) return std::unexpected(verified.error());
    s.accessToken = std::move(*access);
    s.idToken = std::move(*id);
    s.sub = std::move(*sub);
    s.expiresIn = *date;
    s.tokenType = std::move(*type);
    s.refreshToken = std::move(*refresh);
    s.verified = *verified;
    return s;
}

std::expected<Session, JSONError> Session::fromJSON(const JSON& json) { return viaRecord<Session>(json); }

// ---- UserProfile ---------------------------------------------------------------

PropertyListValue UserProfile::toRecord() const {
    Value::Dictionary d{
        {"id", textOrNull(id)},
        {"names", Value(Value::Array{textOrNull(name)})},
        {"pictures", Value(Value::Array{picture ? Value(picture->toString(QUrl::FullyEncoded).toStdString()) : Value()})},
        {"communication_emails", textsOrNull(communicationEmails)},
        {"identity_emails", textsOrNull(identityEmails)},
        {"first_name", textOrNull(firstName)},
        {"last_name", textOrNull(lastName)},
        {"timezone", textOrNull(timezone)},
        {"dogfood_opt_in", dogfoodOptIn ? Value(*dogfoodOptIn) : Value()},
    };
    return Value(std::move(d));
}

std::expected<UserProfile, DecodingError> UserProfile::fromRecord(const PropertyListValue& record) {
    if (!record.get<Value::Dictionary>()) return std::unexpected(DecodingError::typeMismatch(""));
    UserProfile p;
    p.id = textOf(record, "id");
    p.name = firstOf(textsOf(record, "names"));
    p.identityEmails = textsOf(record, "identity_emails");
    p.primaryEmail = firstOf(p.identityEmails);
    p.communicationEmails = textsOf(record, "communication_emails");
    p.firstName = textOf(record, "first_name");
    p.lastName = textOf(record, "last_name");
    if (const Value* v = record.member("dogfood_opt_in")) {
        if (const auto* b = v->get<bool>()) p.dogfoodOptIn = *b;
    }
    const std::string pictureText = firstOf(textsOf(record, "pictures")).value_or("");
    if (!pictureText.empty()) {
        QUrl url(QString::fromStdString(pictureText), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty()) p.picture = url;
    }
    p.timezone = textOf(record, "timezone");
    return p;
}

std::expected<UserProfile, JSONError> UserProfile::fromJSON(const JSON& json) { return viaRecord<UserProfile>(json); }

// ---- UserSession -----------------------------------------------------------------

PropertyListValue UserSession::toRecord() const {
    Value::Dictionary d{{"session", session.toRecord()}};
    if (profile) d.emplace("profile", profile->toRecord());
    return Value(std::move(d));
}

std::expected<UserSession, DecodingError> UserSession::fromRecord(const PropertyListValue& record) {
    if (!record.get<Value::Dictionary>()) return std::unexpected(DecodingError::typeMismatch(""));
    auto sessionValue = required(record, "session");
    if (!sessionValue) return std::unexpected(sessionValue.error());
    auto session = Session::fromRecord(**sessionValue);
    if (!session) return std::unexpected(session.error());
    UserSession out{std::move(*session), std::nullopt};
    if (const Value* p = record.member("profile"); p && !p->isNull()) {
        auto profile = UserProfile::fromRecord(*p);
        if (!profile) return std::unexpected(DecodingError::typeMismatch("profile"));
        out.profile = std::move(*profile);
    }
    return out;
}

std::expected<UserSession, JSONError> UserSession::fromJSON(const JSON& json) { return viaRecord<UserSession>(json); }

// ---- UserProfileResponse ---------------------------------------------------------

std::expected<UserProfileResponse, DecodingError> UserProfileResponse::fromRecord(const PropertyListValue& record) {
    if (!record.get<Value::Dictionary>()) return std::unexpected(DecodingError::typeMismatch(""));
    auto user = required(record, "user");
    if (!user) return std::unexpected(user.error());
    if (!(*user)->get<Value::Dictionary>()) return std::unexpected(DecodingError::typeMismatch("user"));
    auto profile = UserProfile::fromRecord(**user);
    if (!profile) return std::unexpected(profile.error());
    return UserProfileResponse{std::move(*profile)};
}

std::expected<UserProfileResponse, JSONError> UserProfileResponse::fromJSON(const JSON& json) {
    return viaRecord<UserProfileResponse>(json);
}

} // namespace velmora
