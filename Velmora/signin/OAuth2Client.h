#pragma once
// Our OAuth 2.0 client for installed applications: the authorization-code
// flow with PKCE, its page opened in the user's browser and its redirect
// received by the local authentication server, which hands the callback over
// here. A callback is accepted only for an authorization this process
// started, once, matched by its state in constant time; anything else is
// dropped. The code is then exchanged at the token endpoint with the
// verifier. Nothing secret (code, verifier, tokens, client secret) is logged.
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QUrl>

#include "VelmoraKit/core/JSON.h"

namespace velmora::app {

class OAuth2Client {
public:
    struct Configuration {
        std::string clientId;
        std::string clientSecret;
        QUrl authorizationEndpoint;
        QUrl tokenEndpoint;
        std::string responseType = "code";
    };

    // What the token endpoint granted.
    struct Credential {
        std::string accessToken;
        std::optional<std::string> refreshToken;
        std::optional<std::string> idToken;
        std::string tokenType;
        std::optional<std::string> scope;
        std::optional<QDateTime> expiresAt;
        // The client's own form; dates as ISO 8601 text in UTC.
        JSON toJSON() const;
    };

    struct TokenResponse {
        int status = 0;
        QByteArray body;
        // The body as a JSON object; none when it is not one.
        std::optional<JSON> jsonObject() const;
        QString text() const { return QString::fromUtf8(body); }
    };

    struct Success {
        Credential credential;
        std::optional<TokenResponse> response;
        // The callback's parameters other than the code and the state.
        std::vector<std::pair<QString, QString>> parameters;
    };

    struct Failure {
        enum class Kind { provider, exchange, cancelled, timedOut, browser };
        Kind kind;
        std::string description;
        // The provider's "error" value, for a refusal reported in the redirect.
        std::optional<std::string> providerError;
    };

    using Result = std::expected<Success, Failure>;
    using Completion = std::function<void(Result)>;

    // One authorization on its way; cancelling it ends it as `cancelled`.
    class Authorization {
    public:
        virtual ~Authorization() = default;
        virtual void cancel() = 0;
        virtual bool isPending() const = 0;
    };

    explicit OAuth2Client(Configuration configuration);
    const Configuration& configuration() const { return configuration_; }

    // 64 characters of the verifier alphabet (RFC 7636), from the system's secure generator.
    static std::optional<std::string> generateCodeVerifier();
    // BASE64URL(SHA-256(verifier)) without padding; none for a verifier outside the RFC's rules.
    static std::optional<std::string> codeChallenge(const std::string& codeVerifier);
    // Random text of that length over 0-9, A-Z and a-z.
    static std::string generateState(int length);
    // Equality that takes as long for any two texts of one length.
    static bool constantTimeEquals(const std::string& a, const std::string& b);

    // Opens the authorization page in the browser and waits for its callback
    // (at most `timeout`), then exchanges the code. `completion` runs exactly
    // once, on whatever thread the flow ends on.
    std::shared_ptr<Authorization> authorize(const QUrl& redirectURI, const std::string& scope, const std::string& state,
                                             const std::string& codeChallenge, const std::string& codeChallengeMethod,
                                             const std::string& codeVerifier,
                                             const std::map<std::string, std::string>& extraParameters,
                                             std::chrono::milliseconds timeout, Completion completion);

    // The local server's hand-over of a callback URL; from any thread.
    static void handleRedirectURL(const QUrl& url);
    // Authorizations waiting for their callback.
    static std::size_t pendingCount();

    struct Pending;

private:
    Configuration configuration_;
};

} // namespace velmora::app
