#pragma once
// An identity provider served by a FakeBackend on 127.0.0.1: password realm,
// e-mail one-time codes, token renewal (with refresh-token rotation and reuse
// detection), user info, sign-up, password reset, the client-credentials
// token and the verification-e-mail job of its management API.
//
//   FakeBackend server;
//   FakeIdentityProvider idp(server);
//   idp.addUser("ada@example.com", "Secret-1", true);
//   ... point the accounts code at idp.domain() ...
//   idp.failNext("/oauth/token", FakeBackend::Reply::json(429, R"({"error":"too_many_requests"})"));
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/FakeBackend.h"

namespace velmora::test {

class StackState;

class FakeIdentityProvider {
public:
    static constexpr const char* clientId = "velmora-test-client";
    static constexpr const char* managementClientId = "velmora-test-machine";
    static constexpr const char* managementSecret = "m2m-secret_ABC-xyz";
    static constexpr const char* audience = "https://api.velmora.test/";

    // Requests must name `acceptedClientId` as their client.
    explicit FakeIdentityProvider(FakeBackend& server, std::string acceptedClientId = clientId);
    ~FakeIdentityProvider();
    FakeIdentityProvider(const FakeIdentityProvider&) = delete;
    FakeIdentityProvider& operator=(const FakeIdentityProvider&) = delete;

    // "127.0.0.1:<port>"
    std::string domain() const;
    // YAML of an `auth0` block (indented by `indent` spaces) pointing at this provider.
    std::string auth0Yaml(int indent) const;

    // Returns the user's subject id.
    std::string addUser(const std::string& email, const std::string& password, bool verified);
    void setVerified(const std::string& email, bool verified);
    std::optional<std::string> subjectOf(const std::string& email) const;

    // "expires_in" of issued access tokens (seconds).
    void setTokenLifetime(long long seconds);
    // Whether a renewal hands out a new refresh token (and invalidates the old one).
    void setRotateRefreshTokens(bool rotate);
    // Delay before token-endpoint answers, to make requests overlap.
    void setTokenDelayMs(int ms);
    // The next request of `path` gets `reply` instead of its normal answer.
    void failNext(const QString& path, FakeBackend::Reply reply);
    // Every management token issued so far stops working.
    void expireManagementTokens();

    std::optional<std::string> lastCode(const std::string& email) const;
    std::vector<std::string> verificationEmailsFor() const; // user ids, in order
    int renewals() const;
    // A refresh token was used after it had been replaced (the family is revoked).
    bool refreshTokenReused() const;
    bool isValidAccessToken(const std::string& token) const;

    // From now on its users and the tokens it issued are kept in `state`, as
    // digests; what a provider kept there before replaces what it holds now
    // (the first time, that is written).
    void keepIn(StackState& state);

private:
    struct User {
        std::string sub;
        std::string passwordDigest;
        bool verified = false;
    };
    // Under lock_: a user, a token (by its digest) and the count, as kept.
    void keepUser(const std::string& email);
    void keepToken(const std::string& digest, const std::string& email, const char* kind);
    void keepCount();
    FakeBackend::Reply token(const FakeBackend::Request& request);
    FakeBackend::Reply issue(const std::string& email, bool offline, bool rotateFrom, const std::string& oldRefresh);
    std::optional<FakeBackend::Reply> scripted(const QString& path);
    std::optional<std::string> bearer(const FakeBackend::Request& request) const;

    FakeBackend& server_;
    const std::string clientId_;
    mutable std::mutex lock_;
    std::map<std::string, User> users_; // by e-mail
    // Tokens by their digest (a kept provider holds no token itself).
    std::map<std::string, std::string> accessTokens_;  // token -> e-mail
    std::map<std::string, std::string> refreshTokens_; // live token -> e-mail
    std::map<std::string, std::string> retiredRefreshTokens_; // replaced token -> e-mail
    std::set<std::string> managementTokens_;
    std::map<std::string, std::string> codes_;
    std::map<QString, std::deque<FakeBackend::Reply>> scripted_;
    std::vector<std::string> verificationEmails_;
    long long lifetime_ = 30 * 86400; // outside the client's renewal window
    bool rotate_ = true;
    int delayMs_ = 0;
    int counter_ = 0;
    int renewals_ = 0;
    bool reused_ = false;
    StackState* state_ = nullptr;
};

} // namespace velmora::test
