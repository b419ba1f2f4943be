#pragma once
// Our client of the identity provider's HTTP API. Token requests follow the
// OAuth 2.0 token endpoint (form-encoded POST to "/oauth/token", JSON answer
// with "access_token", "expires_in" and friends, errors as {"error": ...});
// the database and passwordless endpoints take JSON.
//
// Requests run on the backend client's network thread, and so do the
// completions; nothing here blocks.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <QDateTime>
#include <QUrl>

#include "VelmoraKit/accounts/AccountError.h"

namespace velmora {

struct IdentityProviderCredentials {
    std::string accessToken;
    std::string idToken;
    std::string tokenType;
    QDateTime expiresAt; // now + "expires_in" when the answer arrived
    std::optional<std::string> refreshToken;
};

struct IdentityProviderUserInfo {
    std::string sub;
    std::optional<std::string> email;
    std::optional<bool> emailVerified;
};

class IdentityProviderClient {
public:
    template <class T> using Completion = std::function<void(std::expected<T, IdentityProviderError>)>;

    IdentityProviderClient(std::string clientId, std::string domain);

    // "https://<domain>", or "http://<domain>" for a loopback host (a local stack).
    static QUrl baseUrl(const std::string& domain);

    void loginWithPasswordRealm(const std::string& username, const std::string& password, const std::string& realm,
                                const std::string& audience, const std::string& scope,
                                Completion<IdentityProviderCredentials> done) const;
    void loginWithEmailCode(const std::string& email, const std::string& code, const std::string& audience,
                            const std::string& scope, Completion<IdentityProviderCredentials> done) const;
    void renew(const std::string& refreshToken, const std::string& scope, Completion<IdentityProviderCredentials> done) const;
    void userInfo(const std::string& accessToken, Completion<IdentityProviderUserInfo> done) const;
    void signup(const std::string& email, const std::string& password, const std::string& connection,
                Completion<void> done) const;
    void resetPassword(const std::string& email, const std::string& connection, Completion<void> done) const;
    void startPasswordless(const std::string& email, const std::string& send, const std::string& connection,
                           Completion<void> done) const;

    // Sends one request to the provider; `done` gets the status (absent without an answer), body and transport error.
    struct Answer {
        std::optional<int> status;
        QByteArray body;
        std::string transportError;
    };
    static void send(const QUrl& url, const QByteArray& method, const QByteArray& contentType, const QByteArray& body,
                     const std::optional<std::string>& bearer, std::function<void(Answer)> done);
    // A non-2xx answer or no answer at all as the provider's error.
    static std::optional<IdentityProviderError> failureOf(const Answer& answer);

private:
    void tokenRequest(const std::string& form, Completion<IdentityProviderCredentials> done) const;
    void jsonPost(const std::string& path, const JSON& body, Completion<void> done) const;

    std::string clientId_;
    std::string domain_;
};

} // namespace velmora
