#include "support/FakeIdentityProvider.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "support/StackState.h"

namespace velmora::test {

namespace {

using Reply = FakeBackend::Reply;

Reply jsonReply(int status, const QJsonObject& body) {
    return Reply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

Reply oauthError(int status, const char* error, const char* description) {
    return jsonReply(status, QJsonObject{{"error", error}, {"error_description", description}});
}

std::string form(const QUrlQuery& query, const char* name) {
    return query.queryItemValue(QString::fromUtf8(name), QUrl::FullyDecoded).toStdString();
}

QJsonObject jsonBody(const FakeBackend::Request& request) { return QJsonDocument::fromJson(request.body).object(); }

// Passwords and tokens are held and kept as digests only.
std::string secretDigest(const std::string& secret) {
    return QCryptographicHash::hash(QByteArray::fromStdString(secret), QCryptographicHash::Sha256).toHex().toStdString();
}

// Rows kept: users by e-mail, tokens by digest, and the count behind every number given.
constexpr const char* identityUserKind = "identity-user";
constexpr const char* identityTokenKind = "identity-token";
constexpr const char* identityCountKind = "identity-count";
constexpr const char* identitySeed = "identity";

} // namespace

FakeIdentityProvider::FakeIdentityProvider(FakeBackend& server, std::string acceptedClientId)
    : server_(server), clientId_(std::move(acceptedClientId)) {
    auto route = [this](const char* method, const char* path, auto handler) {
        server_.on(method, path, [this, path, handler](const FakeBackend::Request& request) {
            if (auto reply = scripted(QString::fromUtf8(path))) return *reply;
            return (this->*handler)(request);
        });
    };
    route("POST", "/oauth/token", &FakeIdentityProvider::token);

    server_.on("GET", "/userinfo", [this](const FakeBackend::Request& request) {
        if (auto reply = scripted("/userinfo")) return *reply;
        std::lock_guard guard(lock_);
        auto token = bearer(request);
        auto it = token ? accessTokens_.find(secretDigest(*token)) : accessTokens_.end();
        if (it == accessTokens_.end()) return oauthError(401, "invalid_token", "The access token is not valid");
        const User& user = users_.at(it->second);
        return jsonReply(200, QJsonObject{{"sub", QString::fromStdString(user.sub)},
                                          {"email", QString::fromStdString(it->second)},
                                          {"email_verified", user.verified}});
    });

    server_.on("POST", "/dbconnections/signup", [this](const FakeBackend::Request& request) {
        if (auto reply = scripted("/dbconnections/signup")) return *reply;
        const QJsonObject body = jsonBody(request);
        const std::string email = body["email"].toString().toStdString();
        if (body["client_id"].toString() != QString::fromStdString(clientId_) || email.empty()) {
            return jsonReply(400, QJsonObject{{"code", "bad_request"}, {"description", "Bad request"}});
        }
        {
            std::lock_guard guard(lock_);
            if (users_.count(email)) {
                return jsonReply(400, QJsonObject{{"code", "invalid_signup"}, {"description", "Invalid sign up"}});
            }
        }
        const std::string sub = addUser(email, body["password"].toString().toStdString(), false);
        return jsonReply(200, QJsonObject{{"_id", QString::fromStdString(sub)}, {"email", QString::fromStdString(email)}});
    });

    server_.on("POST", "/dbconnections/change_password", [this](const FakeBackend::Request& request) {
        if (auto reply = scripted("/dbconnections/change_password")) return *reply;
        if (jsonBody(request)["client_id"].toString() != QString::fromStdString(clientId_)) return oauthError(400, "bad_request", "Bad request");
        return Reply::text(200, "We've just sent you an email to reset your password.");
    });

    server_.on("POST", "/passwordless/start", [this](const FakeBackend::Request& request) {
        if (auto reply = scripted("/passwordless/start")) return *reply;
        const QJsonObject body = jsonBody(request);
        if (body["client_id"].toString() != QString::fromStdString(clientId_) || body["send"].toString() != "code" ||
            body["connection"].toString() != "email") {
            return oauthError(400, "bad_request", "Bad request");
        }
        std::lock_guard guard(lock_);
        codes_[body["email"].toString().toStdString()] = std::to_string(100000 + ++counter_);
        keepCount();
        return jsonReply(200, QJsonObject{{"email", body["email"]}});
    });

    server_.on("POST", "/api/v2/jobs/verification-email", [this](const FakeBackend::Request& request) {
        if (auto reply = scripted("/api/v2/jobs/verification-email")) return *reply;
        std::lock_guard guard(lock_);
        auto token = bearer(request);
        if (!token || !managementTokens_.count(*token)) return oauthError(401, "invalid_token", "Expired token");
        verificationEmails_.push_back(jsonBody(request)["user_id"].toString().toStdString());
        return jsonReply(201, QJsonObject{{"status", "pending"}, {"type", "verification_email"}});
    });
}

FakeIdentityProvider::~FakeIdentityProvider() {
    for (const char* path : {"/oauth/token", "/userinfo", "/dbconnections/", "/passwordless/start", "/api/v2/jobs/verification-email"}) {
        server_.dropRoutes(path);
    }
}

std::string FakeIdentityProvider::domain() const { return "127.0.0.1:" + std::to_string(server_.port()); }

std::string FakeIdentityProvider::auth0Yaml(int indent) const {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    return pad + "auth0:\n" + pad + "  client_id: " + clientId_ + "\n" + pad + "  success_url: http://127.0.0.1:42651/callback\n" +
           pad + "  api: " + audience + "\n" + pad + "  domain: " + domain() + "\n" + pad +
           "  management_client_id: " + managementClientId + "\n" + pad + "  management_client_secret: " + managementSecret + "\n";
}

std::string FakeIdentityProvider::addUser(const std::string& email, const std::string& password, bool verified) {
    std::lock_guard guard(lock_);
    auto& user = users_[email];
    if (user.sub.empty()) user.sub = "auth0|user" + std::to_string(++counter_);
    user.passwordDigest = secretDigest(password);
    user.verified = verified;
    keepUser(email);
    keepCount();
    return user.sub;
}

void FakeIdentityProvider::setVerified(const std::string& email, bool verified) {
    std::lock_guard guard(lock_);
    users_[email].verified = verified;
    keepUser(email);
}

std::optional<std::string> FakeIdentityProvider::subjectOf(const std::string& email) const {
    std::lock_guard guard(lock_);
    auto it = users_.find(email);
    if (it == users_.end()) return std::nullopt;
    return it->second.sub;
}

void FakeIdentityProvider::setTokenLifetime(long long seconds) {
    std::lock_guard guard(lock_);
    lifetime_ = seconds;
}

void FakeIdentityProvider::setRotateRefreshTokens(bool rotate) {
    std::lock_guard guard(lock_);
    rotate_ = rotate;
}

void FakeIdentityProvider::setTokenDelayMs(int ms) {
    std::lock_guard guard(lock_);
    delayMs_ = ms;
}

void FakeIdentityProvider::failNext(const QString& path, FakeBackend::Reply reply) {
    std::lock_guard guard(lock_);
    scripted_[path].push_back(std::move(reply));
}

void FakeIdentityProvider::expireManagementTokens() {
    std::lock_guard guard(lock_);
    managementTokens_.clear();
}

std::optional<std::string> FakeIdentityProvider::lastCode(const std::string& email) const {
    std::lock_guard guard(lock_);
    auto it = codes_.find(email);
    if (it == codes_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> FakeIdentityProvider::verificationEmailsFor() const {
    std::lock_guard guard(lock_);
    return verificationEmails_;
}

int FakeIdentityProvider::renewals() const {
    std::lock_guard guard(lock_);
    return renewals_;
}

bool FakeIdentityProvider::refreshTokenReused() const {
    std::lock_guard guard(lock_);
    return reused_;
}

bool FakeIdentityProvider::isValidAccessToken(const std::string& token) const {
    std::lock_guard guard(lock_);
    return accessTokens_.count(secretDigest(token)) > 0;
}

std::optional<FakeBackend::Reply> FakeIdentityProvider::scripted(const QString& path) {
    std::lock_guard guard(lock_);
    auto it = scripted_.find(path);
    if (it == scripted_.end() || it->second.empty()) return std::nullopt;
    Reply reply = std::move(it->second.front());
    it->second.pop_front();
    return reply;
}

std::optional<std::string> FakeIdentityProvider::bearer(const FakeBackend::Request& request) const {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ")) return std::nullopt;
    return header.mid(7).toStdString();
}

FakeBackend::Reply FakeIdentityProvider::issue(const std::string& emailRef, bool offline, bool rotateFrom,
                                               const std::string& oldRefreshRef) {
    // Callers pass the entry of the refresh token being rotated, which is erased below.
    const std::string email = emailRef;
    const std::string oldRefresh = oldRefreshRef;
    const int n = ++counter_;
    keepCount();
    const std::string access = "at-" + std::to_string(n);
    accessTokens_[secretDigest(access)] = email;
    keepToken(secretDigest(access), email, "access");
    QJsonObject body{{"access_token", QString::fromStdString(access)},
                     {"id_token", QString::fromStdString("idt-" + std::to_string(n))},
                     {"token_type", "Bearer"},
                     {"expires_in", static_cast<double>(lifetime_)}};
    if (offline && (!rotateFrom || rotate_)) {
        const std::string refresh = "rt-" + std::to_string(n);
        refreshTokens_[secretDigest(refresh)] = email;
        keepToken(secretDigest(refresh), email, "refresh");
        body["refresh_token"] = QString::fromStdString(refresh);
        if (rotateFrom) {
            refreshTokens_.erase(secretDigest(oldRefresh));
            retiredRefreshTokens_[secretDigest(oldRefresh)] = email;
            keepToken(secretDigest(oldRefresh), email, "retired");
        }
    }
    return jsonReply(200, body).after(delayMs_);
}

FakeBackend::Reply FakeIdentityProvider::token(const FakeBackend::Request& request) {
    const QUrlQuery query(QString::fromUtf8(request.body));
    const std::string grant = form(query, "grant_type");
    std::lock_guard guard(lock_);
    if (grant == "client_credentials") {
        if (form(query, "client_id") != managementClientId || form(query, "client_secret") != managementSecret ||
            form(query, "audience") != "http://" + domain() + "/api/v2/") {
            return oauthError(401, "access_denied", "Unauthorized");
        }
        const std::string token = "mgmt-" + std::to_string(++counter_);
        keepCount();
        managementTokens_.insert(token);
        return jsonReply(200, QJsonObject{{"access_token", QString::fromStdString(token)},
                                          {"token_type", "Bearer"},
                                          {"expires_in", 86400}});
    }
    if (form(query, "client_id") != clientId_) return oauthError(401, "invalid_client", "Unknown client");
    const bool offline = form(query, "scope").find("offline_access") != std::string::npos;
    if (grant == "password") {
        const std::string email = form(query, "username");
        auto it = users_.find(email);
        if (form(query, "realm") != "Username-Password-Authentication" || it == users_.end() ||
            it->second.passwordDigest != secretDigest(form(query, "password"))) {
            return oauthError(403, "invalid_grant", "Wrong email or password.");
        }
        return issue(email, offline, false, {});
    }
    if (grant == "passwordless_otp") {
        const std::string email = form(query, "username");
        auto code = codes_.find(email);
        if (code == codes_.end() || code->second != form(query, "otp") || form(query, "realm") != "email") {
            return oauthError(403, "invalid_grant", "Wrong email or verification code.");
        }
        codes_.erase(code);
        auto& user = users_[email];
        if (user.sub.empty()) user.sub = "email|user" + std::to_string(++counter_);
        user.verified = true; // the code proves the address
        keepUser(email);
        keepCount();
        return issue(email, offline, false, {});
    }
    if (grant == "refresh_token") {
        const std::string refresh = form(query, "refresh_token");
        ++renewals_;
        if (auto retired = retiredRefreshTokens_.find(secretDigest(refresh)); retired != retiredRefreshTokens_.end()) {
            // Reuse of a replaced token: revoke the whole family, as providers with rotation do.
            reused_ = true;
            std::erase_if(refreshTokens_, [&](const auto& live) {
                if (live.second != retired->second) return false;
                if (state_) state_->remove(identityTokenKind, live.first);
                return true;
            });
            return oauthError(403, "invalid_grant", "Unknown or invalid refresh token.");
        }
        auto it = refreshTokens_.find(secretDigest(refresh));
        if (it == refreshTokens_.end()) return oauthError(403, "invalid_grant", "Unknown or invalid refresh token.");
        return issue(it->second, true, true, refresh);
    }
    return oauthError(400, "unsupported_grant_type", "Unsupported grant type");
}

} // namespace velmora::test

namespace velmora::test {

void FakeIdentityProvider::keepUser(const std::string& email) {
    if (!state_) return;
    const User& user = users_[email];
    state_->put(identityUserKind, email,
                QJsonDocument(QJsonObject{{"sub", QString::fromStdString(user.sub)},
                                          {"password", QString::fromStdString(user.passwordDigest)},
                                          {"verified", user.verified}})
                    .toJson(QJsonDocument::Compact));
}

void FakeIdentityProvider::keepToken(const std::string& tokenDigest, const std::string& email, const char* kind) {
    if (!state_) return;
    state_->put(identityTokenKind, tokenDigest,
                QJsonDocument(QJsonObject{{"email", QString::fromStdString(email)}, {"kind", kind}}).toJson(QJsonDocument::Compact));
}

void FakeIdentityProvider::keepCount() {
    if (state_) state_->put(identityCountKind, "issued", QByteArray::number(counter_));
}

void FakeIdentityProvider::keepIn(StackState& state) {
    std::lock_guard guard(lock_);
    state_ = &state;
    state.transaction([&] {
        if (!state.seeded(identitySeed)) {
            for (const auto& [email, user] : users_) keepUser(email);
            for (const auto& [token, email] : accessTokens_) keepToken(token, email, "access");
            for (const auto& [token, email] : refreshTokens_) keepToken(token, email, "refresh");
            for (const auto& [token, email] : retiredRefreshTokens_) keepToken(token, email, "retired");
            keepCount();
            state.markSeeded(identitySeed);
            return;
        }
        users_.clear();
        for (const auto& row : state.rows(identityUserKind)) {
            const QJsonObject o = QJsonDocument::fromJson(row.value).object();
            users_[row.id] = User{o["sub"].toString().toStdString(), o["password"].toString().toStdString(), o["verified"].toBool()};
        }
        accessTokens_.clear();
        refreshTokens_.clear();
        retiredRefreshTokens_.clear();
        for (const auto& row : state.rows(identityTokenKind)) {
            const QJsonObject o = QJsonDocument::fromJson(row.value).object();
            const std::string email = o["email"].toString().toStdString();
            const QString kind = o["kind"].toString();
            if (kind == "access") accessTokens_[row.id] = email;
            if (kind == "refresh") refreshTokens_[row.id] = email;
            if (kind == "retired") retiredRefreshTokens_[row.id] = email;
        }
        counter_ = std::max(counter_, state.value(identityCountKind, "issued").value_or("0").toInt());
    });
}

} // namespace velmora::test
