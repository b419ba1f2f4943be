#pragma once
// The local server that browsers are redirected to at the end of an OAuth
// authorization started by the application: it hands the callback to the
// OAuth client (which accepts it only for an authorization this process is
// waiting for) and sends the browser on to the web application's
// "/authorized" page, without any of the callback's parameters.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QUrl>

#include "VelmoraKit/cloud/ApiServer.h"

namespace velmora::app {

class AuthServer : public ApiServer {
public:
    using QueryItems = std::vector<std::pair<QString, QString>>; // null value: a bare name
    // Where a callback goes: the OAuth client's hand-over.
    using HandOver = std::function<void(const QUrl&)>;

    // 127.0.0.1:42651, "AuthServer"; made on first use.
    static AuthServer& shared();
    // Before the first use of shared(): programs run side by side (test
    // sandboxes) listen on a port of their own, 0 for one the system chooses.
    static void setSharedPort(std::uint16_t port);
    // Tests: any port, 0 for one the system chooses.
    static std::unique_ptr<AuthServer> makeForTesting(std::uint16_t port = 0);
    // Where a provider sends the browser back to this server: 127.0.0.1, the
    // port listened on and `path`.
    QUrl callbackURL(const std::string& path) const;

    // The browser's next stop; the callback goes to the OAuth client.
    static ApiResult handleCallback(const QueryItems& query, const std::optional<std::string>& provider,
                                    const HandOver& handOver);
    // Whether a callback carries what its provider must send (logged, never refused).
    static bool validateParameters(const QueryItems& query, const std::optional<std::string>& provider);

    // The web application's page that tells the user the authorization is done, and the web site.
    static const QUrl& authorizedPage();
    static const QUrl& website();

protected:
    void registerPaths() override;

private:
    AuthServer(std::uint16_t port, std::string name) : ApiServer(port, std::move(name)) {}
};

// The one or two upper-case initials of a name: the first letters of its
// first words ("Ada Lovelace" gives "AL", "1st Place" gives "P").
QString initials(const QString& name);

} // namespace velmora::app
