#include "Velmora/signin/OAuth2Client.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "Platform/Workspace.h"
#include "VelmoraKit/cloud/Network.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {
namespace o_auth2_client {
namespace {
constexpr FileId logFile{"Velmora/OAuth2Client"};
} // namespace
} // namespace o_auth2_client

struct OAuth2Client::Pending {
    Configuration configuration;
    QUrl redirectURI;
    std::string state;
    std::string codeVerifier;
    Completion completion;
    bool received = false; // the callback came; the code is being exchanged
    bool done = false;
};

namespace o_auth2_client {
namespace {

constexpr const char* kAlphanumerics = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr const char* kVerifierAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr int kVerifierLength = 64;
constexpr int kExchangeTimeoutMs = 60000;

std::mutex gLock;
std::vector<std::shared_ptr<OAuth2Client::Pending>> gPending;

DispatchQueue& timeoutQueue() {
    static auto* queue = new DispatchQueue("OAuthTimeouts"); // lives as long as the process
    return *queue;
}

std::string randomText(const std::string& alphabet, int length) {
    std::string out;
    out.reserve(std::size_t(std::max(length, 0)));
    auto* generator = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) out += alphabet[generator->bounded(quint32(alphabet.size()))];
    return out;
}

// Ends an authorization once: later outcomes (a time-out after a cancel, a
// late exchange) find it done and do nothing.
void finish(const std::shared_ptr<OAuth2Client::Pending>& pending, OAuth2Client::Result result) {
    OAuth2Client::Completion completion;
    {
        std::lock_guard guard(gLock);
        if (pending->done) return;
        pending->done = true;
        std::erase(gPending, pending);
        completion = std::move(pending->completion);
    }
    if (completion) completion(std::move(result));
}

QByteArray formEncoded(const std::vector<std::pair<std::string, std::string>>& fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(QString::fromStdString(name)) + '=' +
               QUrl::toPercentEncoding(QString::fromStdString(value));
    }
    return out;
}

std::optional<std::string> text(const JSON& object, const char* key) {
    const JSON member = object[key];
    return member.type() == JSON::Type::string ? member.string() : std::nullopt;
}

void exchange(const std::shared_ptr<OAuth2Client::Pending>& pending, const std::string& code,
              std::vector<std::pair<QString, QString>> parameters) {
    using Failure = OAuth2Client::Failure;
    const auto& c = pending->configuration;
    if (!cloud::mayCarryCredentials(c.tokenEndpoint)) {
        finish(pending, std::unexpected(Failure{Failure::Kind::exchange, "the token endpoint is neither https nor this machine", {}}));
        return;
    }
    cloud::Transfer transfer;
    transfer.request.url = c.tokenEndpoint;
    transfer.request.method = "POST";
    transfer.request.timeoutMs = kExchangeTimeoutMs;
    transfer.request.addHeader("Content-Type", "application/x-www-form-urlencoded");
    transfer.request.addHeader("Accept", "application/json");
    transfer.request.body = formEncoded({{"grant_type", "authorization_code"},
                                         {"code", code},
                                         {"redirect_uri", pending->redirectURI.toString().toStdString()},
                                         {"client_id", c.clientId},
                                         {"client_secret", c.clientSecret},
                                         {"code_verifier", pending->codeVerifier}});
    transfer.onFinished = [pending, parameters = std::move(parameters)](cloud::TransferResult result) {
        if (!result.status) {
            finish(pending, std::unexpected(Failure{Failure::Kind::exchange,
                                                    "no answer from the token endpoint: " + result.error.value_or(""), {}}));
            return;
        }
        OAuth2Client::TokenResponse response{*result.status, result.data};
        const auto object = response.jsonObject();
        if (*result.status < 200 || *result.status >= 300) {
            std::optional<std::string> error;
            if (object) error = text(*object, "error");
            finish(pending, std::unexpected(Failure{Failure::Kind::exchange,
                                                    "the token endpoint answered " + std::to_string(*result.status) +
                                                        (error ? " " + *error : std::string()),
                                                    {}})); // a refusal comes only in the redirect
            return;
        }
        OAuth2Client::Credential credential;
        if (object) {
            credential.accessToken = text(*object, "access_token").value_or("");
            credential.refreshToken = text(*object, "refresh_token");
            credential.idToken = text(*object, "id_token");
            credential.tokenType = text(*object, "token_type").value_or("");
            credential.scope = text(*object, "scope");
            if (const auto seconds = (*object)["expires_in"].number()) {
                credential.expiresAt = QDateTime::currentDateTimeUtc().addSecs(seconds->integerValue());
            }
        }
        finish(pending, OAuth2Client::Success{std::move(credential), std::move(response), parameters});
    };
    cloud::Network::shared().start(std::move(transfer));
}

class AuthorizationHandle final : public OAuth2Client::Authorization {
public:
    explicit AuthorizationHandle(std::weak_ptr<OAuth2Client::Pending> pending) : pending_(std::move(pending)) {}
    void cancel() override {
        if (auto p = pending_.lock()) {
            finish(p, std::unexpected(OAuth2Client::Failure{OAuth2Client::Failure::Kind::cancelled,
                                                            "the authorization was cancelled", {}}));
        }
    }
    bool isPending() const override {
        auto p = pending_.lock();
        if (!p) return false;
        std::lock_guard guard(gLock);
        return !p->done;
    }

private:
    std::weak_ptr<OAuth2Client::Pending> pending_;
};

} // namespace
} // namespace o_auth2_client

// ---- records ---------------------------------------------------------------------------

JSON OAuth2Client::Credential::toJSON() const {
    JSON json = JSON::makeDictionary({{"access_token", JSON(accessToken)}, {"token_type", JSON(tokenType)}});
    if (refreshToken) json.set({"refresh_token"}, JSON(*refreshToken));
    if (idToken) json.set({"id_token"}, JSON(*idToken));
    if (scope) json.set({"scope"}, JSON(*scope));
    if (expiresAt) json.set({"expires_at"}, JSON(expiresAt->toUTC().toString(Qt::ISODate)));
    return json;
}

std::optional<JSON> OAuth2Client::TokenResponse::jsonObject() const {
    const JSON parsed = JSON::parse(body);
    if (!parsed.exists() || parsed.type() != JSON::Type::dictionary) return std::nullopt;
    return parsed;
}

// ---- PKCE and state ------------------------------------------------------------------------

OAuth2Client::OAuth2Client(Configuration configuration) : configuration_(std::move(configuration)) {}

std::optional<std::string> OAuth2Client::generateCodeVerifier() { return o_auth2_client::randomText(o_auth2_client::kVerifierAlphabet, o_auth2_client::kVerifierLength); }

std::optional<std::string> OAuth2Client::codeChallenge(const std::string& codeVerifier) {
    if (codeVerifier.size() < 43 || codeVerifier.size() > 128) return std::nullopt;
    const std::string alphabet = o_auth2_client::kVerifierAlphabet;
    if (codeVerifier.find_first_not_of(alphabet) != std::string::npos) return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(codeVerifier), QCryptographicHash::Sha256);
    return digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string OAuth2Client::generateState(int length) { return o_auth2_client::randomText(o_auth2_client::kAlphanumerics, length); }

bool OAuth2Client::constantTimeEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// ---- the flow --------------------------------------------------------------------------------

std::size_t OAuth2Client::pendingCount() {
    std::lock_guard guard(o_auth2_client::gLock);
    return std::size_t(std::count_if(o_auth2_client::gPending.begin(), o_auth2_client::gPending.end(), [](const auto& p) { return !p->received; }));
}

std::shared_ptr<OAuth2Client::Authorization> OAuth2Client::authorize(
    const QUrl& redirectURI, const std::string& scope, const std::string& state, const std::string& codeChallenge,
    const std::string& codeChallengeMethod, const std::string& codeVerifier,
    const std::map<std::string, std::string>& extraParameters, std::chrono::milliseconds timeout, Completion completion) {
    auto pending = std::make_shared<Pending>();
    pending->configuration = configuration_;
    pending->redirectURI = redirectURI;
    pending->state = state;
    pending->codeVerifier = codeVerifier;
    pending->completion = std::move(completion);

    std::vector<std::pair<std::string, std::string>> fields{{"response_type", configuration_.responseType},
                                                            {"client_id", configuration_.clientId},
                                                            {"redirect_uri", redirectURI.toString().toStdString()},
                                                            {"scope", scope},
                                                            {"state", state},
                                                            {"code_challenge", codeChallenge},
                                                            {"code_challenge_method", codeChallengeMethod}};
    for (const auto& [name, value] : extraParameters) fields.emplace_back(name, value);
    QUrl page = configuration_.authorizationEndpoint;
    page.setQuery(QString::fromLatin1(o_auth2_client::formEncoded(fields)), QUrl::StrictMode);

    {
        std::lock_guard guard(o_auth2_client::gLock);
        o_auth2_client::gPending.push_back(pending);
    }
    std::weak_ptr<Pending> weak = pending;
    o_auth2_client::timeoutQueue().asyncAfter(std::chrono::duration<double>(timeout).count(), [weak] {
        auto p = weak.lock();
        if (!p) return;
        {
            std::lock_guard guard(o_auth2_client::gLock);
            if (p->received) return; // the exchange has its own limit
        }
        Log::error("oauthTimeout", [] { return std::string("no callback came for the authorization in time"); }, o_auth2_client::logFile);
        o_auth2_client::finish(p, std::unexpected(Failure{Failure::Kind::timedOut, "no callback came in time", {}}));
    });
    const bool opened = platform::Workspace::shared()->openURLWithDefaultApplication(page.toString().toStdString());
    if (!opened) o_auth2_client::finish(pending, std::unexpected(Failure{Failure::Kind::browser, "the browser could not be opened", {}}));
    return std::make_shared<o_auth2_client::AuthorizationHandle>(weak);
}

void OAuth2Client::handleRedirectURL(const QUrl& url) {
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    std::optional<std::string> state;
    std::optional<std::string> code;
    std::optional<std::string> error;
    std::vector<std::pair<QString, QString>> parameters;
    for (const auto& [name, value] : items) {
        if (name == QLatin1String("state")) {
            if (!state) state = value.toStdString();
        } else if (name == QLatin1String("code")) {
            if (!code) code = value.toStdString();
        } else {
            if (name == QLatin1String("error") && !error) error = value.toStdString();
            parameters.emplace_back(name, value);
        }
    }
    std::shared_ptr<Pending> match;
    if (state) {
        std::lock_guard guard(o_auth2_client::gLock);
        for (const auto& p : o_auth2_client::gPending) {
            if (!p->received && !p->done && constantTimeEquals(p->state, *state)) {
                match = p;
                p->received = true; // once: a second callback with this state finds nothing
                break;
            }
        }
    }
    if (!match) {
        Log::error("oauthUnexpectedCallback",
                   [] { return std::string("a callback matched no authorization this process is waiting for"); }, o_auth2_client::logFile);
        return;
    }
    if (error) {
        o_auth2_client::finish(match, std::unexpected(Failure{Failure::Kind::provider, "the provider refused: " + *error, error}));
        return;
    }
    if (!code || code->empty()) {
        o_auth2_client::finish(match, std::unexpected(Failure{Failure::Kind::provider, "the callback carried no authorization code", {}}));
        return;
    }
    o_auth2_client::exchange(match, *code, std::move(parameters));
}

} // namespace velmora::app
