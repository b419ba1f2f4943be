#include "Velmora/signin/GCalSync.h"

#include "Velmora/signin/AuthServer.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Config.h"

namespace velmora::app {
namespace g_cal_sync {
namespace {

constexpr FileId logFile{"Velmora/GCalSync"};
constexpr int kStateLength = 20;
constexpr const char* kRedirectPath = "/gcal/oauth-callback";
constexpr const char* kGoogleAuthorization = "https://accounts.google.com/o/oauth2/v2/auth";
constexpr const char* kGoogleToken = "https://oauth2.googleapis.com/token";

std::string keysOf(const JSON& object) {
    std::string out;
    for (const auto& [key, value] : object.dictionaryValue()) out += (out.empty() ? "" : ", ") + key;
    return "[" + out + "]";
}

} // namespace
} // namespace g_cal_sync

std::string GCalSync::rawValue(Scopes scope) {
    switch (scope) {
    case Scopes::calendarRead: return "https://www.googleapis.com/auth/calendar.readonly";
    case Scopes::userinfo: return "https://www.googleapis.com/auth/userinfo.email";
    }
    return {};
}

const std::vector<GCalSync::Scopes>& GCalSync::allScopes() {
    static const std::vector<Scopes> scopes{Scopes::calendarRead, Scopes::userinfo};
    return scopes;
}

std::optional<OAuth2Client::Configuration> GCalSync::configuration() {
    const YamlNode section = Config::lookup("gcal_sync");
    const auto clientId = section["client_id"].text();
    const auto clientSecret = section["client_secret"].text();
    if (!clientId || !clientSecret) {
        Log::fatal("config", [] { return std::string("configuration invalid"); }, g_cal_sync::logFile);
        return std::nullopt;
    }
    // Google's endpoints unless the deployment names others (a local stack, tests).
    const QUrl authorization(QString::fromStdString(section["authorization_endpoint"].text().value_or(g_cal_sync::kGoogleAuthorization)));
    const QUrl token(QString::fromStdString(section["token_endpoint"].text().value_or(g_cal_sync::kGoogleToken)));
    if (!authorization.isValid() || !token.isValid()) {
        Log::fatal("config", [] { return std::string("configuration invalid"); }, g_cal_sync::logFile);
        return std::nullopt;
    }
    return OAuth2Client::Configuration{*clientId, *clientSecret, authorization, token, "code"};
}

std::shared_ptr<GCalSync> GCalSync::shared() {
    static const std::shared_ptr<GCalSync> instance = []() -> std::shared_ptr<GCalSync> {
        auto configuration = GCalSync::configuration();
        if (!configuration) return nullptr;
        // 127.0.0.1:42651 in the program; the port the server was given when programs run side by side.
        return std::make_shared<GCalSync>(std::move(*configuration), AuthServer::shared().callbackURL(g_cal_sync::kRedirectPath));
    }();
    return instance;
}

GCalSync::GCalSync(OAuth2Client::Configuration configuration, QUrl redirectURI, std::chrono::milliseconds timeout)
    : oauthClient_(std::move(configuration)), redirectURI_(std::move(redirectURI)), timeout_(timeout) {}

void GCalSync::authorize() {
    authorize([](Outcome) {});
}

void GCalSync::authorize(Completion completion) {
    const auto fail = [&](const char* key, const char* message) {
        Log::error(key, [message] { return std::string(message); }, g_cal_sync::logFile);
        completion(std::unexpected(GCalSyncError::unknown));
    };
    const auto verifier = OAuth2Client::generateCodeVerifier();
    if (!verifier) return fail("codeVerifier", "Could not generate code verifier");
    const auto challenge = OAuth2Client::codeChallenge(*verifier);
    if (!challenge) return fail("codeChallenge", "Could not generate code challenge");
    if (!redirectURI_.isValid()) return fail("callBackUrl", "Could not create callbackURL");
    const std::string state = OAuth2Client::generateState(g_cal_sync::kStateLength);
    std::string scope;
    for (auto s : allScopes()) scope += (scope.empty() ? "" : " ") + rawValue(s);

    // Each authorization has its own verifier and state, and ends through its
    // own completion; one started meanwhile (another click) runs beside it.
    (void)oauthClient_.authorize(redirectURI_, scope, state, *challenge, "S256", *verifier, {}, timeout_,
                                 [completion](OAuth2Client::Result result) { finish(result, completion); });
}

void GCalSync::finish(const OAuth2Client::Result& result, const Completion& completion) {
    if (!result) {
        const auto& failure = result.error();
        Log::fatal("oauthAuthorize", [&] { return "failure " + failure.description; }, g_cal_sync::logFile);
        const bool refused = failure.providerError == std::optional<std::string>("access_denied");
        completion(std::unexpected(refused || failure.kind == OAuth2Client::Failure::Kind::cancelled
                                       ? GCalSyncError::cancelled
                                       : GCalSyncError::unknown));
        return;
    }
    const auto object = result->response ? result->response->jsonObject() : std::nullopt;
    if (!object) {
        // The body holds the tokens: only its size goes to the log.
        Log::error("invalidOAuthJSONObj", [&] {
            return "received invalid JSON object (" +
                   (result->response ? std::to_string(result->response->body.size()) + " bytes" : std::string("nil")) +
                   ") in OAuth";
        }, g_cal_sync::logFile);
        return completion(std::unexpected(GCalSyncError::unknown));
    }
    const auto scope = (*object)["scope"].type() == JSON::Type::string ? (*object)["scope"].string() : std::nullopt;
    if (!scope) {
        Log::error("noScopeInOAuth", [&] { return "no scope available in JSON Object with keys " + g_cal_sync::keysOf(*object); },
                   g_cal_sync::logFile);
        return completion(std::unexpected(GCalSyncError::unknown));
    }
    for (auto s : allScopes()) {
        if (scope->find(rawValue(s)) == std::string::npos) {
            return completion(std::unexpected(s == Scopes::calendarRead ? GCalSyncError::didNotGrant : GCalSyncError::unknown));
        }
    }
    const auto bytes = result->credential.toJSON().rawData();
    const JSON credential = bytes ? JSON::parse(*bytes) : JSON();
    if (!bytes || !credential.exists()) {
        Log::error("storeCredentialError", [] { return std::string("Could not store credential"); }, g_cal_sync::logFile);
        return completion(std::unexpected(GCalSyncError::unknown));
    }
    Cloud::startCalendarSync(credential).callAsyncUncancellable([completion](Cloud::Request::Result answer) {
        if (!answer) {
            Log::error("cloudFailure", [&] { return "could not start sync " + answer.error().description(); }, g_cal_sync::logFile);
            return completion(std::unexpected(GCalSyncError::unknown));
        }
        Log::info([] { return std::string("Gmail sync started"); }, g_cal_sync::logFile);
        completion({});
    });
}

} // namespace velmora::app
