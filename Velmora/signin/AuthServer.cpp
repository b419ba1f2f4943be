#include "Velmora/signin/AuthServer.h"

#include <atomic>
#include <functional>

#include <QUrlQuery>
#include <QTextBoundaryFinder>
#include <QUrlQuery>

#include "Velmora/signin/GCalSync.h"
#include "Velmora/signin/OAuth2Client.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/OutsideText.h"

namespace velmora::app {
namespace auth_server {
namespace {

constexpr FileId logFile{"Velmora/AuthServer"};

// Any page the browser shows can call the callback: what the calls add to the
// log is bounded per minute, and their texts go in escaped and cut.
constexpr std::size_t callbackLinesPerMinute = 20;

void logCallbackError(std::string_view key, const std::function<std::string()>& message) {
    static LogRateLimit limit(callbackLinesPerMinute, std::chrono::minutes(1));
    std::size_t heldBack = 0;
    if (!limit.admit(&heldBack)) return;
    Log::error(key, [&] {
        std::string text = message();
        if (heldBack > 0) text += " (" + std::to_string(heldBack) + " callback lines held back)";
        return text;
    }, logFile);
}

AuthServer::QueryItems itemsOf(const ApiServer::Request& request) {
    AuthServer::QueryItems items;
    for (const auto& [name, value] : QUrlQuery(request.url).queryItems(QUrl::FullyDecoded)) items.emplace_back(name, value);
    return items;
}

// The parameters' names only: the values carry the authorization code and state.
std::string namesOf(const AuthServer::QueryItems& query) {
    std::string out = "[";
    for (std::size_t i = 0; i < query.size(); ++i) {
        if (i) out += ", ";
        out += outsideText(query[i].first.toStdString(), 64);
    }
    return out + "]";
}

} // namespace
} // namespace auth_server

namespace auth_server {
namespace {
std::atomic<std::uint16_t> sharedPort{static_cast<std::uint16_t>(ApiServer::RegisteredPort::Auth)};
} // namespace
} // namespace auth_server

AuthServer& AuthServer::shared() {
    // Never released: a callback may be in hand while statics go.
    static AuthServer* server = new AuthServer(auth_server::sharedPort.load(), "AuthServer");
    return *server;
}

void AuthServer::setSharedPort(std::uint16_t port) { auth_server::sharedPort = port; }

QUrl AuthServer::callbackURL(const std::string& path) const {
    QUrl url = ApiServer::getURL(RegisteredPort::Auth, path).value_or(QUrl());
    if (url.isValid()) url.setPort(port());
    return url;
}

std::unique_ptr<AuthServer> AuthServer::makeForTesting(std::uint16_t port) {
    return std::unique_ptr<AuthServer>(new AuthServer(port, "AuthServer"));
}

const QUrl& AuthServer::authorizedPage() {
    static const QUrl url(QStringLiteral("https://app.velmora.app/authorized"));
    return url;
}

const QUrl& AuthServer::website() {
    static const QUrl url(QStringLiteral("https://www.velmora.app"));
    return url;
}

void AuthServer::registerPaths() {
    registerRequestHandler(HttpMethod::GET, "/oauth-callback",
                           [](const Request& request) {
        return handleCallback(auth_server::itemsOf(request), std::nullopt, OAuth2Client::handleRedirectURL);
    });
    registerRequestHandler(HttpMethod::GET, "/gcal/oauth-callback", [](const Request& request) {
        return handleCallback(auth_server::itemsOf(request), std::string("gcal"), OAuth2Client::handleRedirectURL);
    });
}

ApiServer::ApiResult AuthServer::handleCallback(const QueryItems& query, const std::optional<std::string>& provider,
                                               const HandOver& handOver) {
    const QUrl fallback = website();
    QUrl components = authorizedPage();
    if (!components.isValid()) {
        Log::error("oauth-callback", [] { return std::string("Could not create URL"); }, auth_server::logFile);
        return ApiResult::redirect(fallback);
    }
    QUrlQuery items;
    for (const auto& [name, value] : query) items.addQueryItem(name, value);
    items.addQueryItem(QStringLiteral("provider"), provider ? QString::fromStdString(*provider) : QString());
    QUrl callback = components;
    callback.setQuery(items);
    if (!callback.isValid()) {
        Log::error("oauth-callback", [] { return std::string("Could not create URL"); }, auth_server::logFile);
        return ApiResult::redirect(fallback);
    }
    for (const auto& [name, value] : query) {
        if (name != QLatin1String("error")) continue;
        auth_server::logCallbackError("authError", [&] { return outsideText(value.toStdString()); });
        break;
    }
    if (!validateParameters(query, provider)) {
        auth_server::logCallbackError("oauthErrorFailedValidation",
                         [&] { return "failed to validate parameters for provider name " + provider.value_or(""); });
    }
    if (handOver) handOver(callback);
    QUrl page = components;
    page.setQuery(QString());
    // Never the callback's own URL: its query holds the authorization code.
    return ApiResult::redirect(page.isValid() ? page : fallback);
}

bool AuthServer::validateParameters(const QueryItems& query, const std::optional<std::string>& provider) {
    if (!provider) return true;
    if (*provider != "gcal") {
        auth_server::logCallbackError("unexpectedProvider" + *provider,
                         [&] { return "received unexpected provider in auth server: " + *provider; });
        return false;
    }
    const QString* scope = nullptr;
    for (const auto& [name, value] : query) {
        if (name == QLatin1String("scope")) {
            scope = &value;
            break;
        }
    }
    if (!scope) {
        auth_server::logCallbackError("scopeNotPresent", [&] { return "scope not present in gcal query params: " + auth_server::namesOf(query); });
        return false;
    }
    for (auto s : GCalSync::allScopes()) {
        if (!scope->contains(QString::fromStdString(GCalSync::rawValue(s)))) return false;
    }
    return true;
}

QString initials(const QString& name) {
    QString firsts;
    for (const QString& word : name.split(QChar(u' '), Qt::SkipEmptyParts)) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = finder.toNextBoundary();
        firsts += word.left(end > 0 ? end : word.size());
    }
    QString out;
    int kept = 0;
    for (char32_t scalar : firsts.toUcs4()) {
        if (kept == 2) break;
        const auto category = QChar::category(scalar);
        const bool letterOrMark = category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing;
        const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
        if (!letter && !letterOrMark) continue;
        out += QString::fromUcs4(&scalar, 1);
        ++kept;
    }
    return out.toUpper();
}

} // namespace velmora::app
