#pragma once
// Connects a Google Calendar account to the backend: an OAuth authorization
// in the browser for read access to the calendar and the e-mail address, a
// check that both were granted, and the credential handed to the backend,
// which starts syncing. Authorizations started together run side by side,
// each ending through its own completion; one the browser never comes back
// from times out.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "Velmora/signin/OAuth2Client.h"

namespace velmora::app {

// `cancelled`: the user refused consent on Google's page; nothing changed.
enum class GCalSyncError { unknown, didNotGrant, cancelled };

class GCalSync {
public:
    enum class Scopes { calendarRead, userinfo };
    static std::string rawValue(Scopes scope);
    static const std::vector<Scopes>& allScopes();

    using Outcome = std::expected<void, GCalSyncError>;
    using Completion = std::function<void(Outcome)>;

    static constexpr std::chrono::minutes defaultTimeout{10};

    // Made on first use from config.yaml ("gcal_sync"); null when its client
    // id or secret is missing.
    static std::shared_ptr<GCalSync> shared();
    // The client's settings from config.yaml; none (logged) when incomplete.
    static std::optional<OAuth2Client::Configuration> configuration();

    GCalSync(OAuth2Client::Configuration configuration, QUrl redirectURI,
             std::chrono::milliseconds timeout = defaultTimeout);

    // Returns at once; `completion` runs once, on the thread the flow ends on.
    void authorize(Completion completion);
    void authorize();

    const QUrl& redirectURI() const { return redirectURI_; }

private:
    static void finish(const OAuth2Client::Result& result, const Completion& completion);

    OAuth2Client oauthClient_;
    QUrl redirectURI_;
    std::chrono::milliseconds timeout_;
};

} // namespace velmora::app
