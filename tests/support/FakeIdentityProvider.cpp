#include "support/FakeIdentityProvider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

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
        auto it = token ? accessTokens_.find(*token) : accessTokens_.end();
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
    user.password = password;
    user.verified = verified;
    return user.sub;
}

void FakeIdentityProvider::setVerified(const std::string& email, bool verified) {
    std::lock_guard guard(lock_);
    users_[email].verified = verified;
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
    return accessTokens_.count(token) > 0;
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
    const std::string access = "at-" + std::to_string(n);
    accessTokens_[access] = email;
    QJsonObject body{{"access_token", QString::fromStdString(access)},
                     {"id_token", QString::fromStdString("idt-" + std::to_string(n))},
                     {"token_type", "Bearer"},
                     {"expires_in", static_cast<double>(lifetime_)}};
    if (offline && (!rotateFrom || rotate_)) {
        const std::string refresh = "rt-" + std::to_string(n);
        refreshTokens_[refresh] = email;
        body["refresh_token"] = QString::fromStdString(refresh);
        if (rotateFrom) {
            refreshTokens_.erase(oldRefresh);
            retiredRefreshTokens_[oldRefresh] = email;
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
            it->second.password != form(query, "password")) {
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
        return issue(email, offline, false, {});
    }
    if (grant == "refresh_token") {
        const std::string refresh = form(query, "refresh_token");
        ++renewals_;
        if (auto retired = retiredRefreshTokens_.find(refresh); retired != retiredRefreshTokens_.end()) {
            // Reuse of a replaced token: revoke the whole family, as providers with rotation do.
            reused_ = true;
            std::erase_if(refreshTokens_, [&](const auto& live) { return live.second == retired->second; });
            return oauthError(403, "invalid_grant", "Unknown or invalid refresh token.");
        }
        auto it = refreshTokens_.find(refresh);
        if (it == refreshTokens_.end()) return oauthError(403, "invalid_grant", "Unknown or invalid refresh token.");
        return issue(it->second, true, true, refresh);
    }
    return oauthError(400, "unsupported_grant_type", "Unsupported grant type");
}

} // namespace velmora::test
