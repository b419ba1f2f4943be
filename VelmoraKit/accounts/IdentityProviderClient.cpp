#include "VelmoraKit/accounts/IdentityProviderClient.h"

#include <algorithm>
#include <cmath>

#include <QTimeZone>

#include "VelmoraKit/cloud/Network.h"

namespace velmora {

namespace {

QByteArray formBody(std::initializer_list<std::pair<const char*, std::string>> fields) {
    // Percent-encode everything a form value may not carry as is ("+" and "&" included).
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty()) out.append('&');
        out.append(QByteArray(name).toPercentEncoding());
        out.append('=');
        out.append(QByteArray::fromStdString(value).toPercentEncoding());
    }
    return out;
}

IdentityProviderError malformed(const IdentityProviderClient::Answer& answer) {
    return IdentityProviderError{answer.status.value_or(0), JSON::makeDictionary({{"error", "invalid_response"}}), {}};
}

} // namespace

IdentityProviderClient::IdentityProviderClient(std::string clientId, std::string domain)
    : clientId_(std::move(clientId)), domain_(std::move(domain)) {}

QUrl IdentityProviderClient::baseUrl(const std::string& domain) {
    QUrl probe("http://" + QString::fromStdString(domain));
    // Plain http only to this machine: the probe asks that of an http URL.
    const bool loopback = cloud::mayCarryCredentials(probe);
    return QUrl((loopback ? "http://" : "https://") + QString::fromStdString(domain));
}

void IdentityProviderClient::send(const QUrl& url, const QByteArray& method, const QByteArray& contentType,
                                  const QByteArray& body, const std::optional<std::string>& bearer,
                                  std::function<void(Answer)> done) {
    cloud::Transfer transfer;
    transfer.request.url = url;
    transfer.request.method = method;
    transfer.request.timeoutMs = 60000;
    transfer.request.addHeader("Accept", "application/json");
    if (!contentType.isEmpty()) transfer.request.addHeader("Content-Type", contentType);
    if (bearer) transfer.request.addHeader("Authorization", "Bearer " + QByteArray::fromStdString(*bearer));
    if (method != "GET") transfer.request.body = body;
    transfer.onFinished = [done = std::move(done)](cloud::TransferResult result) {
        done(Answer{result.status, result.data, result.error.value_or("")});
    };
    cloud::Network::shared().start(std::move(transfer));
}

std::optional<IdentityProviderError> IdentityProviderClient::failureOf(const Answer& answer) {
    if (!answer.status) {
        return IdentityProviderError{0, JSON::makeDictionary({}),
                                     answer.transportError.empty() ? "no answer" : answer.transportError};
    }
    if (*answer.status >= 200 && *answer.status < 300) return std::nullopt;
    JSON info = JSON::parse(answer.body);
    if (info.type() != JSON::Type::dictionary) info = JSON::makeDictionary({});
    return IdentityProviderError{*answer.status, info, {}};
}

void IdentityProviderClient::tokenRequest(const std::string& form, Completion<IdentityProviderCredentials> done) const {
    QUrl url = baseUrl(domain_);
    url.setPath("/oauth/token");
    send(url, "POST", "application/x-www-form-urlencoded", QByteArray::fromStdString(form), std::nullopt,
         [done = std::move(done)](Answer answer) {
             if (auto failure = failureOf(answer)) return done(std::unexpected(*failure));
             const JSON body = JSON::parse(answer.body);
             auto access = body["access_token"].string();
             auto type = body["token_type"].string();
             auto lifetime = body["expires_in"].number();
             if (!access || !type || !lifetime) return done(std::unexpected(malformed(answer)));
             IdentityProviderCredentials c;
             c.accessToken = *access;
             c.idToken = body["id_token"].string().value_or("");
             c.tokenType = *type;
             const double seconds = lifetime->doubleValue();
             c.expiresAt = QDateTime::currentDateTimeUtc().addMSecs(
                 std::isfinite(seconds) ? static_cast<qint64>(std::clamp(seconds, 0.0, 1.0e10) * 1000.0) : 0);
             c.refreshToken = body["refresh_token"].string();
             done(std::move(c));
         });
}

void IdentityProviderClient::loginWithPasswordRealm(const std::string& username, const std::string& password,
                                                    const std::string& realm, const std::string& audience,
                                                    const std::string& scope,
                                                    Completion<IdentityProviderCredentials> done) const {
    tokenRequest(formBody({{"grant_type", "password"},
                           {"client_id", clientId_},
                           {"username", username},
                           {"password", password},
                           {"realm", realm},
                           {"audience", audience},
                           {"scope", scope}})
                     .toStdString(),
                 std::move(done));
}

void IdentityProviderClient::loginWithEmailCode(const std::string& email, const std::string& code,
                                                const std::string& audience, const std::string& scope,
                                                Completion<IdentityProviderCredentials> done) const {
    tokenRequest(formBody({{"grant_type", "passwordless_otp"},
                           {"client_id", clientId_},
                           {"username", email},
                           {"otp", code},
                           {"realm", "email"},
                           {"audience", audience},
                           {"scope", scope}})
                     .toStdString(),
                 std::move(done));
}

void IdentityProviderClient::renew(const std::string& refreshToken, const std::string& scope,
                                   Completion<IdentityProviderCredentials> done) const {
    tokenRequest(formBody({{"grant_type", "refresh_token"},
                           {"client_id", clientId_},
                           {"refresh_token", refreshToken},
                           {"scope", scope}})
                     .toStdString(),
                 std::move(done));
}

void IdentityProviderClient::userInfo(const std::string& accessToken, Completion<IdentityProviderUserInfo> done) const {
    QUrl url = baseUrl(domain_);
    url.setPath("/userinfo");
    send(url, "GET", {}, {}, accessToken, [done = std::move(done)](Answer answer) {
        if (auto failure = failureOf(answer)) return done(std::unexpected(*failure));
        const JSON body = JSON::parse(answer.body);
        auto sub = body["sub"].string();
        if (!sub) return done(std::unexpected(malformed(answer)));
        done(IdentityProviderUserInfo{*sub, body["email"].string(), body["email_verified"].boolean()});
    });
}

void IdentityProviderClient::jsonPost(const std::string& path, const JSON& body, Completion<void> done) const {
    QUrl url = baseUrl(domain_);
    url.setPath(QString::fromStdString(path));
    send(url, "POST", "application/json", body.rawData().value_or(QByteArray("{}")), std::nullopt,
         [done = std::move(done)](Answer answer) {
             if (auto failure = failureOf(answer)) return done(std::unexpected(*failure));
             done({});
         });
}

void IdentityProviderClient::signup(const std::string& email, const std::string& password, const std::string& connection,
                                    Completion<void> done) const {
    jsonPost("/dbconnections/signup",
             JSON::makeDictionary(
                 {{"client_id", clientId_}, {"email", email}, {"password", password}, {"connection", connection}}),
             std::move(done));
}

void IdentityProviderClient::resetPassword(const std::string& email, const std::string& connection,
                                           Completion<void> done) const {
    jsonPost("/dbconnections/change_password",
             JSON::makeDictionary({{"client_id", clientId_}, {"email", email}, {"connection", connection}}),
             std::move(done));
}

void IdentityProviderClient::startPasswordless(const std::string& email, const std::string& send,
                                               const std::string& connection, Completion<void> done) const {
    jsonPost("/passwordless/start",
             JSON::makeDictionary({{"client_id", clientId_}, {"email", email}, {"send", send}, {"connection", connection}}),
             std::move(done));
}

} // namespace velmora
