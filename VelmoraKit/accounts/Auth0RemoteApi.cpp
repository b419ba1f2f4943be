#include "VelmoraKit/accounts/Auth0RemoteApi.h"

#include "VelmoraKit/accounts/Redaction.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {

namespace auth0_remote_api {
namespace {

constexpr FileId logFile{"VelmoraKit/Auth0RemoteApi"};

std::string joined(std::initializer_list<const char*> scopes) {
    std::string out;
    for (const char* s : scopes) {
        if (!out.empty()) out += ' ';
        out += s;
    }
    return out;
}

QByteArray formValue(const std::string& text) { return QByteArray::fromStdString(text).toPercentEncoding(); }

} // namespace
} // namespace auth0_remote_api

std::shared_ptr<Auth0RemoteApi> Auth0RemoteApi::make(Auth0Config config, Auth0Config machineConfig, std::string audience) {
    return std::shared_ptr<Auth0RemoteApi>(new Auth0RemoteApi(std::move(config), std::move(machineConfig), std::move(audience)));
}

Auth0RemoteApi::Auth0RemoteApi(Auth0Config config, Auth0Config machineConfig, std::string audience)
    : config_(std::move(config)), machineConfig_(std::move(machineConfig)), audience_(std::move(audience)) {}

std::optional<std::string> Auth0RemoteApi::lastUsedEmail() const {
    std::lock_guard guard(lock_);
    return lastUsedEmail_;
}

void Auth0RemoteApi::makeSession(std::expected<IdentityProviderCredentials, IdentityProviderError> result,
                                 std::function<void(std::expected<Session, AccountError>)> completion) {
    if (!result) {
        Log::error(std::nullopt, [&] { return "failed to signin " + result.error().description(); }, auth0_remote_api::logFile);
        completion(std::unexpected(AccountError(result.error())));
        return;
    }
    client().userInfo(result->accessToken, [credentials = *result, completion](auto info) {
        if (!info) {
            Log::error(std::nullopt, [&] { return "failed to retrieve profile" + info.error().description(); }, auth0_remote_api::logFile);
            completion(std::unexpected(AccountError(info.error())));
            return;
        }
        const std::string who = info->email ? redacted(*info->email) : "[unknown email]";
        Log::debug([&] { return stringFormat("loaded profile for %@", who); }, auth0_remote_api::logFile);
        completion(Session{credentials.accessToken, credentials.idToken, info->sub, credentials.expiresAt,
                           credentials.tokenType, credentials.refreshToken, info->emailVerified});
    });
}

Future<Session, AccountError> Auth0RemoteApi::signin(const std::string& email, const std::string& password) {
    Promise<Session, AccountError> promise;
    client().loginWithPasswordRealm(email, password, realm, audience_, std::string(defaultScope) + " " + offlineAccessScope,
                                    [self = shared_from_this(), promise](auto result) {
                                        self->makeSession(std::move(result), [promise](auto s) { promise.complete(std::move(s)); });
                                    });
    return promise.future();
}

Future<Session, AccountError> Auth0RemoteApi::signup(const std::string& email, const std::string& password,
                                                     const std::string&, const std::optional<std::string>&) {
    Promise<Session, AccountError> promise;
    std::weak_ptr<Auth0RemoteApi> weak = weak_from_this();
    client().signup(email, password, realm, [weak, promise, email, password](std::expected<void, IdentityProviderError> r) {
        auto self = weak.lock();
        if (!self) {
            promise.fail(VelmoraError::unexpectedNil());
            return;
        }
        if (!r) {
            Log::error(std::nullopt, [&] { return "failed to signup " + r.error().description(); }, auth0_remote_api::logFile);
            if (r.error().statusCode != 400 || r.error().info["code"].string() != std::optional<std::string>("invalid_signup")) {
                promise.fail(r.error());
                return;
            }
            Log::debug("going to try to signin with the provided credentials", auth0_remote_api::logFile);
        }
        self->signin(email, password).onComplete([promise](const auto& s) { promise.complete(s); });
    });
    return promise.future();
}

Future<void, AccountError> Auth0RemoteApi::sendLoginLink(const std::string& email) {
    {
        std::lock_guard guard(lock_);
        lastUsedEmail_.reset();
    }
    Promise<void, AccountError> promise;
    client().startPasswordless(email, "code", passwordlessConnection,
                               [self = shared_from_this(), promise, email](std::expected<void, IdentityProviderError> r) {
                                   if (!r) {
                                       Log::error(std::nullopt, [&] { return r.error().description(); }, auth0_remote_api::logFile);
                                       promise.fail(r.error());
                                       return;
                                   }
                                   Log::debug("login link email sent", auth0_remote_api::logFile);
                                   {
                                       std::lock_guard guard(self->lock_);
                                       self->lastUsedEmail_ = email;
                                   }
                                   promise.succeed();
                               });
    return promise.future();
}

Future<Session, AccountError> Auth0RemoteApi::completeLoginLink(const std::string& code) {
    const auto email = lastUsedEmail();
    if (!email) return Future<Session, AccountError>::completed(std::unexpected(AccountError(VelmoraError::emailNotFound())));
    Promise<Session, AccountError> promise;
    client().loginWithEmailCode(*email, code, audience_, auth0_remote_api::joined({openidScope, emailScope, offlineAccessScope}),
                                [self = shared_from_this(), promise](auto result) {
                                    self->makeSession(std::move(result), [promise](auto s) { promise.complete(std::move(s)); });
                                });
    return promise.future();
}

Future<Session, AccountError> Auth0RemoteApi::refresh(const Session& session) {
    if (!session.refreshToken) {
        Log::error("auth0MissingRefreshToken", "for some reason we are missing the refresh token", auth0_remote_api::logFile);
        return Future<Session, AccountError>::completed(
            std::unexpected(AccountError(cloud::CloudError::missingRefreshToken())));
    }
    Promise<Session, AccountError> promise;
    client().renew(*session.refreshToken, auth0_remote_api::joined({openidScope, offlineAccessScope}), [promise, session](auto result) {
        if (!result) {
            Log::error(std::nullopt, [&] { return "failed to refresh access token " + result.error().description(); }, auth0_remote_api::logFile);
            promise.fail(result.error());
            return;
        }
        Log::debug("successfully refreshed the session", auth0_remote_api::logFile);
        promise.succeed(Session{result->accessToken, result->idToken, session.sub, result->expiresAt, result->tokenType,
                                result->refreshToken, session.verified});
    });
    return promise.future();
}

Future<std::optional<bool>, AccountError> Auth0RemoteApi::isEmailVerified(const std::string& accessToken) {
    Promise<std::optional<bool>, AccountError> promise;
    client().userInfo(accessToken, [promise](auto info) {
        if (!info) {
            Log::error(std::nullopt, [&] { return "FAILED to retrieve profile" + info.error().description(); }, auth0_remote_api::logFile);
            promise.fail(info.error());
            return;
        }
        promise.succeed(info->emailVerified);
    });
    return promise.future();
}

Future<void, AccountError> Auth0RemoteApi::resetPassword(const std::string& email) {
    Promise<void, AccountError> promise;
    client().resetPassword(email, realm, [promise](std::expected<void, IdentityProviderError> r) {
        if (!r) {
            Log::error(std::nullopt, [&] { return "failed to reset email " + r.error().description(); }, auth0_remote_api::logFile);
            promise.fail(r.error());
            return;
        }
        promise.succeed();
    });
    return promise.future();
}

Future<std::string, AccountError> Auth0RemoteApi::fetchMachineAccessToken() {
    {
        std::lock_guard guard(lock_);
        if (machineAccessToken_) return Future<std::string, AccountError>::completed(*machineAccessToken_);
    }
    const QUrl base = IdentityProviderClient::baseUrl(machineConfig_.domain);
    QUrl url = base;
    url.setPath("/oauth/token");
    if (!url.isValid() || url.host().isEmpty()) {
        return Future<std::string, AccountError>::completed(std::unexpected(AccountError(VelmoraError::unexpectedNil())));
    }
    const std::string audience = base.toString(QUrl::FullyEncoded).toStdString() + "/api/v2/";
    // The secret goes into the body only; the body is never logged.
    const QByteArray body = "grant_type=client_credentials&client_id=" + auth0_remote_api::formValue(machineConfig_.clientId) +
                            "&client_secret=" + auth0_remote_api::formValue(machineConfig_.secret) + "&audience=" + auth0_remote_api::formValue(audience);
    Promise<std::string, AccountError> promise;
    IdentityProviderClient::send(url, "POST", "application/x-www-form-urlencoded", body, std::nullopt,
                                 [self = shared_from_this(), promise](IdentityProviderClient::Answer answer) {
                                     if (!answer.status) {
                                         promise.fail(*IdentityProviderClient::failureOf(answer));
                                         return;
                                     }
                                     auto json = JSON::fromData(std::string_view(answer.body.constData(),
                                                                                 static_cast<std::size_t>(answer.body.size())));
                                     if (!json || (json->type() != JSON::Type::dictionary && json->type() != JSON::Type::array)) {
                                         promise.fail(JSONError::invalidJSON);
                                         return;
                                     }
                                     auto token = (*json)["access_token"].string();
                                     if (!token) {
                                         promise.fail(VelmoraError::unexpectedNil());
                                         return;
                                     }
                                     {
                                         std::lock_guard guard(self->lock_);
                                         self->machineAccessToken_ = token;
                                     }
                                     promise.succeed(*token);
                                 });
    return promise.future();
}

Future<void, AccountError> Auth0RemoteApi::resendVerificationEmail(const std::string& userId) {
    Promise<void, AccountError> promise;
    sendVerification(userId, true, promise);
    return promise.future();
}

void Auth0RemoteApi::sendVerification(const std::string& userId, bool mayRetry, Promise<void, AccountError> promise) {
    QUrl url = IdentityProviderClient::baseUrl(machineConfig_.domain);
    url.setPath("/api/v2/jobs/verification-email");
    if (!url.isValid() || url.host().isEmpty()) {
        promise.fail(VelmoraError::unexpectedNil());
        return;
    }
    fetchMachineAccessToken().onComplete([self = shared_from_this(), url, userId, mayRetry,
                                          promise](const std::expected<std::string, AccountError>& token) {
        if (!token) {
            promise.fail(token.error());
            return;
        }
        auto body = JSON::makeDictionary({{"user_id", userId}}).rawData();
        if (!body) {
            promise.fail(body.error());
            return;
        }
        IdentityProviderClient::send(
            url, "POST", "application/json", *body, *token,
            [self, userId, mayRetry, promise, used = *token](IdentityProviderClient::Answer answer) {
                auto failure = IdentityProviderClient::failureOf(answer);
                if (!failure) {
                    promise.succeed();
                    return;
                }
                if (failure->statusCode == 401 && mayRetry) {
                    // The management token expired: forget it and try once with a new one.
                    {
                        std::lock_guard guard(self->lock_);
                        if (self->machineAccessToken_ == used) self->machineAccessToken_.reset();
                    }
                    self->sendVerification(userId, false, promise);
                    return;
                }
                Log::error(std::nullopt, [&] { return "failed to resend the verification email " + failure->description(); },
                           auth0_remote_api::logFile);
                promise.fail(*failure);
            });
    });
}

} // namespace velmora
