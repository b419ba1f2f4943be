#pragma once
// The system's one contact with the identity provider: password and
// login-link sign-in, sign-up, token renewal, the verified-address check,
// password reset and, through the management API, the verification e-mail.
//
// Every operation starts its work at once and returns a future completed on
// the network thread. Nothing blocks.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VelmoraKit/accounts/AccountError.h"
#include "VelmoraKit/accounts/IdentityProviderClient.h"
#include "VelmoraKit/accounts/Session.h"
#include "VelmoraKit/core/Future.h"

namespace velmora {

class Auth0RemoteApi : public std::enable_shared_from_this<Auth0RemoteApi> {
public:
    struct Auth0Config {
        std::string clientId;
        std::string domain; // host name (and port), no scheme
        std::string secret; // empty for the desktop application's client; never logged
        bool operator==(const Auth0Config&) const = default;
    };

    static constexpr const char* realm = "Username-Password-Authentication";
    static constexpr const char* passwordlessConnection = "email";
    static constexpr const char* openidScope = "openid";
    static constexpr const char* emailScope = "email";
    static constexpr const char* offlineAccessScope = "offline_access";
    static constexpr const char* defaultScope = "openid profile email";

    // `audience`: the backend API's identifier at the provider.
    static std::shared_ptr<Auth0RemoteApi> make(Auth0Config config, Auth0Config machineConfig, std::string audience);

    const Auth0Config& config() const { return config_; }
    const Auth0Config& machineConfig() const { return machineConfig_; }

    Future<Session, AccountError> signin(const std::string& email, const std::string& password);
    // The names are not sent: the backend registration carries them.
    Future<Session, AccountError> signup(const std::string& email, const std::string& password,
                                         const std::string& firstName, const std::optional<std::string>& lastName);
    Future<void, AccountError> sendLoginLink(const std::string& email);
    // Completes the login link sent to the last address that succeeded.
    Future<Session, AccountError> completeLoginLink(const std::string& code);
    Future<Session, AccountError> refresh(const Session& session);
    Future<std::optional<bool>, AccountError> isEmailVerified(const std::string& accessToken);
    Future<void, AccountError> resetPassword(const std::string& email);
    // Fails unless the management API answered 2xx; an expired management
    // token is fetched anew once.
    Future<void, AccountError> resendVerificationEmail(const std::string& userId);
    Future<std::string, AccountError> fetchMachineAccessToken();

    std::optional<std::string> lastUsedEmail() const;

private:
    Auth0RemoteApi(Auth0Config config, Auth0Config machineConfig, std::string audience);

    IdentityProviderClient client() const { return IdentityProviderClient(config_.clientId, config_.domain); }
    void makeSession(std::expected<IdentityProviderCredentials, IdentityProviderError> result,
                     std::function<void(std::expected<Session, AccountError>)> completion);
    void sendVerification(const std::string& userId, bool mayRetry, Promise<void, AccountError> promise);

    const Auth0Config config_;
    const Auth0Config machineConfig_;
    const std::string audience_;

    mutable std::mutex lock_; // lastUsedEmail_, machineAccessToken_
    std::optional<std::string> lastUsedEmail_;
    std::optional<std::string> machineAccessToken_;
};

} // namespace velmora
