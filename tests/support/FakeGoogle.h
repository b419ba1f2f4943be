#pragma once
// Google's OAuth 2.0 endpoints served by a FakeBackend on 127.0.0.1: the
// authorization page answers at once with the user's scripted choice (a
// redirect to the client's redirect URI with a code, or with an error), and
// the token endpoint exchanges each code once, checking the client, the
// redirect URI and the PKCE verifier against the S256 challenge.
//
//   FakeBackend server;
//   FakeGoogle google(server);
//   ... config: google.yaml(), the client opens google's page in the simulated browser ...
//   auto visit = test::visit(url);   // follows the redirect to the local callback server
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>
#include <QUrlQuery>

#include "support/FakeBackend.h"

namespace velmora::test {

class FakeGoogle {
public:
    static constexpr const char* clientId = "gcal-test-client";
    static constexpr const char* clientSecret = "gcal-test-secret_9Zq";
    static constexpr const char* calendarScope = "https://www.googleapis.com/auth/calendar.readonly";
    static constexpr const char* emailScope = "https://www.googleapis.com/auth/userinfo.email";

    explicit FakeGoogle(FakeBackend& server);
    ~FakeGoogle();
    FakeGoogle(const FakeGoogle&) = delete;
    FakeGoogle& operator=(const FakeGoogle&) = delete;

    QUrl authorizationEndpoint() const;
    QUrl tokenEndpoint() const;
    // A "gcal_sync" section of config.yaml pointing at these endpoints.
    std::string yaml() const;

    // What the user does on the consent page; granted by default with both scopes.
    void denyConsent();
    // The "scope" the redirect and the token answer carry.
    void setGrantedScope(std::string scope);
    // The token endpoint's next answer, instead of the real exchange.
    void setNextTokenReply(FakeBackend::Reply reply);

    // The query of every authorization request, in order.
    std::vector<QUrlQuery> authorizations() const;
    // Token exchanges tried, and those that issued tokens.
    int exchanges() const;
    int issued() const;
    // The access and refresh tokens issued so far (to look for them where they must not be).
    std::vector<std::string> secrets() const;

private:
    struct Grant {
        std::string challenge;
        std::string redirectURI;
        bool used = false;
    };
    FakeBackend::Reply authorize(const FakeBackend::Request& request);
    FakeBackend::Reply token(const FakeBackend::Request& request);

    FakeBackend& server_;
    mutable std::mutex lock_;
    bool deny_ = false;
    std::string scope_;
    std::optional<FakeBackend::Reply> nextTokenReply_;
    std::map<std::string, Grant> codes_;
    std::vector<QUrlQuery> authorizations_;
    std::vector<std::string> secrets_;
    int exchanges_ = 0;
    int issued_ = 0;
    int counter_ = 0;
};

// One GET as a browser makes it, following redirects on this machine; the
// first redirect elsewhere ends the visit (its address is the last hop's
// Location). Blocking: call it off the main thread.
struct BrowserHop {
    QUrl url;
    int status = 0; // 0: no answer
    QUrl location;
};
std::vector<BrowserHop> visit(const QUrl& url, int maxHops = 5);

} // namespace velmora::test
