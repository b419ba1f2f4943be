#include "VelmoraKit/accounts/AuthRepository.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/System.h"

namespace velmora {

namespace auth_repository {
namespace {

constexpr FileId logFile{"VelmoraKit/AuthRepository"};

// A step waits for collaborators that answer on other threads (network,
// keychain queue); their own time-outs end them long before this bound.
template <class T> std::expected<T, AccountError> await(const Future<T, AccountError>& future) {
    if (auto r = future.wait(std::chrono::minutes(3))) return std::move(*r);
    return std::unexpected(AccountError(cloud::CloudError::unexpected("timed out waiting for an account operation")));
}

AccountError accountError(const Cloud::RegisterError& e) {
    return std::visit([](const auto& x) { return AccountError(x); }, e);
}

bool needsRefresh(const Session& session) {
    if (!session.refreshToken) return false;
    const qint64 msLeft = QDateTime::currentDateTimeUtc().msecsTo(session.expiresIn);
    return msLeft < Session::refreshWindow * 1000;
}

struct Auth0Settings {
    Auth0RemoteApi::Auth0Config config;
    Auth0RemoteApi::Auth0Config machineConfig;
    std::string audience;
};

// The active stack's identity-provider settings, else the shared ones. The
// management client's secret is a deployment setting, never compiled in.
Auth0Settings loadSettings() {
    const YamlNode stacks = Config::lookup("stacks");
    const std::string stackName =
        Cloud::shared().activeStack().value_or(stacks["default"].text().value_or("local"));
    YamlNode block = stacks[stackName]["auth0"];
    if (!block.isMapping()) block = stacks["auth0"];
    const auto text = [&](const char* key) { return block[key].text().value_or(""); };
    Auth0Settings s;
    s.config = {text("client_id"), text("domain"), ""};
    s.audience = text("api");
    if (auto fromCloud = Cloud::shared().auth0()) {
        s.config.clientId = fromCloud->clientId;
        s.config.domain = fromCloud->domain;
        s.audience = fromCloud->API;
    }
    s.machineConfig = {text("management_client_id"), s.config.domain, text("management_client_secret")};
    return s;
}

void loginLinkFailure(const AccountError& error) {
    const std::string text = error.description();
    Log::error("loginLinkCallbackFailed-" + text, [&] { return "signing with login link failed " + text; }, logFile);
}

// What the backend client needs of the repository.
class RepositoryCloudAuth final : public CloudAuth {
public:
    explicit RepositoryCloudAuth(AuthRepository& repository) : repository_(repository) {}
    bool isSignedIn() const override { return repository_.authState.value().isSignedIn(); }
    void accessToken(std::function<void(Token)> done) override {
        repository_.accessToken().onComplete([done](const std::expected<std::optional<std::string>, AccountError>& r) {
            if (!r) {
                done(std::unexpected(r.error().description()));
            } else {
                done(*r);
            }
        });
    }
    void signOut() override { (void)repository_.signOut(); }
    Cancellable observeSignedIn(std::function<void(bool)> changed) override {
        return repository_.authState.sink([changed](const AuthState& s) { changed(s.isSignedIn()); });
    }

private:
    AuthRepository& repository_;
};

} // namespace
} // namespace auth_repository

std::optional<std::string> staffEmailDomain() {
    auto domain = Config::lookup("accounts")["staff_email_domain"].text();
    if (!domain || domain->empty()) return std::nullopt;
    return domain;
}

bool emailHasDomain(std::string_view email, std::string_view domain) {
    const auto at = email.rfind('@');
    if (at == std::string_view::npos || domain.empty()) return false;
    const std::string_view actual = email.substr(at + 1);
    return actual.size() == domain.size() &&
           std::equal(actual.begin(), actual.end(), domain.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

AuthRepository& AuthRepository::shared() {
    // Never destroyed: tasks and the backend client may still use it while the process ends.
    static AuthRepository* repository = [] {
        auto* r = new AuthRepository();
        Cloud::shared().setAuth(std::make_shared<auth_repository::RepositoryCloudAuth>(*r));
        return r;
    }();
    return *repository;
}

AuthRepository::AuthRepository()
    : userRemoteApi_(std::make_shared<UserRemoteApi>()),
      userSessionDataStore_(std::make_shared<KeychainUserSessionDataStore>()),
      tasks_("AuthRepository", DispatchQueue::Attributes::concurrent, 8) {
    auto settings = auth_repository::loadSettings();
    authApi_ = Auth0RemoteApi::make(std::move(settings.config), std::move(settings.machineConfig), std::move(settings.audience));
}

template <class F> auto AuthRepository::runTask(F body) {
    using R = decltype(body());
    Promise<typename R::value_type, AccountError> promise;
    tasks_.async([promise, body = std::move(body)]() mutable { promise.complete(body()); });
    return promise.future();
}

std::optional<AuthRepository::LoginLinkOperation> AuthRepository::loginLinkOperation() const {
    std::lock_guard guard(lock_);
    return loginLinkOperation_;
}

AuthRepository::Result<UserSession> AuthRepository::storeSession(const UserSession& session) {
    return auth_repository::await(userSessionDataStore_->save(session));
}

AuthRepository::Result<void> AuthRepository::registerUser(const Session& session, const std::string& firstName,
                                                          const std::optional<std::string>& lastName) {
    auto r = Cloud::shared().registerUser(session.sub, firstName, lastName, System::deviceId(), session.idToken);
    if (!r) return std::unexpected(auth_repository::accountError(r.error()));
    return {};
}

AuthRepository::Result<UserSession> AuthRepository::completeSigninNow(const Session& session, bool viaLoginLink) {
    auto profile = auth_repository::await(userRemoteApi_->fetchProfile());
    if (!profile) return std::unexpected(profile.error());
    Log::debug("successfully retrieved the user's profile", auth_repository::logFile);
    // The profile request may itself have renewed this session (its token
    // asked first); storing the older copy would bring back a replaced refresh token.
    Session current = session;
    if (auto read = auth_repository::await(userSessionDataStore_->read()); read && *read && (*read)->session.sub == session.sub &&
                                                         (*read)->session.expiresIn > session.expiresIn) {
        current = (*read)->session;
    }
    auto stored = storeSession(UserSession{current, *profile});
    if (!stored) return std::unexpected(stored.error());
    Log::debug("successfully cached the userSession", auth_repository::logFile);
    const bool verified = stored->session.verified == true;
    if (verified) {
        authState.send(AuthState::signedIn(*stored->profile, viaLoginLink ? std::optional(AuthState::VerificationState::loginLink)
                                                                          : std::nullopt));
    } else {
        authState.send(AuthState::notSignedIn());
    }
    Log::debug(std::string("email verified ") + (verified ? "true" : "false"), auth_repository::logFile);
    return stored;
}

Future<UserSession, AccountError> AuthRepository::completeSignin(const Session& session, bool viaLoginLink) {
    return runTask([this, session, viaLoginLink] { return completeSigninNow(session, viaLoginLink); });
}

Future<std::optional<UserSession>, AccountError> AuthRepository::readUserSession() {
    return runTask([this]() -> Result<std::optional<UserSession>> {
        auto read = readUserSessionNow();
        storedSessionRead.send(true);
        return read;
    });
}

void AuthRepository::readUserSessionAhead() { (void)userSessionDataStore_->read(); }

AuthRepository::Result<std::optional<UserSession>> AuthRepository::readUserSessionNow() {
    auto read = auth_repository::await(userSessionDataStore_->read());
    if (!read) return std::unexpected(read.error());
    if (!*read || !(*read)->profile || authState.value().isSignedIn()) return read;
    const UserSession& session = **read;
    if (session.session.verified == true) {
        authState.send(AuthState::signedIn(*session.profile, std::nullopt));
        return read;
    }
    auto verified = auth_repository::await(authApi_->isEmailVerified(session.session.accessToken));
    if (!verified || *verified != std::optional<bool>(true)) return read;
    UserSession copy = session;
    copy.session.verified = true;
    auto stored = storeSession(copy);
    if (!stored) return read;
    authState.send(AuthState::signedIn(stored->profile.value_or(*session.profile),
                                       AuthState::VerificationState::emailVerification));
    return read;
}

Future<UserSession, AccountError> AuthRepository::signin(const std::string& email, const std::string& password) {
    Log::info("signin: starting", auth_repository::logFile);
    return runTask([this, email, password]() -> Result<UserSession> {
        const auto fail = [](const AccountError& e) {
            Log::error(std::nullopt, [&] { return "signing failed " + e.description(); }, auth_repository::logFile);
            return std::unexpected(e);
        };
        auto session = auth_repository::await(authApi_->signin(email, password));
        if (!session) return fail(session.error());
        Log::info("successfully authenticated on auth0", auth_repository::logFile);
        auto stored = storeSession(UserSession{*session, std::nullopt});
        if (!stored) return fail(stored.error());
        // Staff accounts on a local stack may not exist on that backend yet.
        if (auto staff = staffEmailDomain(); staff && emailHasDomain(email, *staff) &&
                                             Cloud::shared().activeStack() == std::optional<std::string>("local")) {
            (void)registerUser(stored->session, "", std::string());
        }
        auto done = completeSigninNow(stored->session, false);
        if (!done) return fail(done.error());
        return done;
    });
}

Future<UserSession, AccountError> AuthRepository::signup(const std::string& firstName, const std::optional<std::string>& lastName,
                                                         const std::string& email, const std::string& password) {
    Log::info("signup: starting", auth_repository::logFile);
    return runTask([this, firstName, lastName, email, password]() -> Result<UserSession> {
        const auto fail = [](const AccountError& e) {
            Log::error(std::nullopt, [&] { return "signup failed " + e.description(); }, auth_repository::logFile);
            return std::unexpected(e);
        };
        auto session = auth_repository::await(authApi_->signup(email, password, firstName, lastName));
        if (!session) return fail(session.error());
        Log::info("successfully signed up on auth0", auth_repository::logFile);
        auto stored = storeSession(UserSession{*session, std::nullopt});
        if (!stored) return fail(stored.error());
        if (auto r = registerUser(stored->session, firstName, lastName); !r) return fail(r.error());
        Log::debug("successfully signed up on quarnel", auth_repository::logFile);
        auto done = completeSigninNow(stored->session, false);
        if (!done) return fail(done.error());
        return done;
    });
}

Future<void, AccountError> AuthRepository::signinWithLoginLink(const std::string& email) {
    {
        std::lock_guard guard(lock_);
        loginLinkOperation_ = LoginLinkOperation{LoginLinkOperation::Signin{}};
    }
    return authApi_->sendLoginLink(email);
}

Future<void, AccountError> AuthRepository::signupWithLoginLink(const std::string& firstName, const std::string& lastName,
                                                               const std::string& email) {
    {
        std::lock_guard guard(lock_);
        loginLinkOperation_ = LoginLinkOperation{LoginLinkOperation::Signup{firstName, lastName}};
    }
    return authApi_->sendLoginLink(email);
}

Future<void, AccountError> AuthRepository::resendLoginLink(const std::string& email) { return authApi_->sendLoginLink(email); }

Future<void, AccountError> AuthRepository::handleLoginLinkCallback(const std::string& code) {
    return runTask([this, code]() -> Result<void> {
        const auto fail = [](const AccountError& e) {
            auth_repository::loginLinkFailure(e);
            return std::unexpected(e);
        };
        auto session = auth_repository::await(authApi_->completeLoginLink(code));
        if (!session) return fail(session.error());
        Log::debug("successfully authenticated with login link", auth_repository::logFile);
        auto stored = storeSession(UserSession{*session, std::nullopt});
        if (!stored) return fail(stored.error());
        const auto operation = loginLinkOperation();
        if (operation) {
            if (const auto* signup = std::get_if<LoginLinkOperation::Signup>(&operation->value)) {
                if (auto r = registerUser(stored->session, signup->firstName, signup->lastName); !r) return fail(r.error());
            }
        }
        auto done = completeSigninNow(stored->session, true);
        if (!done) return fail(done.error());
        // A later link completes a sign-in: the user is registered now.
        std::lock_guard guard(lock_);
        if (loginLinkOperation_ == operation) loginLinkOperation_.reset();
        return {};
    });
}

Future<UserSession, AccountError> AuthRepository::continueSignup(const std::string& firstName,
                                                                 const std::optional<std::string>& lastName) {
    return runTask([this, firstName, lastName]() -> Result<UserSession> {
        const auto fail = [](const AccountError& e) {
            auth_repository::loginLinkFailure(e);
            return std::unexpected(e);
        };
        auto read = auth_repository::await(userSessionDataStore_->read());
        if (!read) return fail(read.error());
        if (!*read) return fail(VelmoraError::unexpectedNil());
        const Session session = (*read)->session;
        if (auto r = registerUser(session, firstName, lastName); !r) return fail(r.error());
        auto done = completeSigninNow(session, true);
        if (!done) return fail(done.error());
        return done;
    });
}

Future<void, AccountError> AuthRepository::forgotPassword(const std::string& email) { return authApi_->resetPassword(email); }

Future<void, AccountError> AuthRepository::resendVerificationEmail(const std::string& userId) {
    return authApi_->resendVerificationEmail(userId);
}

Future<void, AccountError> AuthRepository::signOut() {
    return runTask([this]() -> Result<void> {
        if (!authState.value().isSignedIn()) return std::unexpected(AccountError(VelmoraError::signOut()));
        // Whatever happens below, the user ends signed out: a stored session
        // that cannot be read or removed must not leave every request failing.
        auto read = auth_repository::await(userSessionDataStore_->readFromKeychain());
        std::optional<AccountError> failure;
        if (!read) {
            failure = read.error();
        } else if (!*read) {
            failure = AccountError(VelmoraError::signOut());
        }
        auto removed = auth_repository::await(userSessionDataStore_->remove(read && *read ? **read : UserSession{}));
        if (!removed && !failure) failure = removed.error();
        authState.send(AuthState::notSignedIn());
        if (failure) return std::unexpected(*failure);
        return {};
    });
}

Future<std::optional<std::string>, AccountError> AuthRepository::accessToken() {
    Promise<std::optional<std::string>, AccountError> promise;
    userSessionDataStore_->read().onComplete([this, promise](const Result<std::optional<UserSession>>& read) {
        if (!read) {
            Log::error(std::nullopt, [&] { return "failed to refresh the access token " + read.error().description(); }, auth_repository::logFile);
            promise.fail(read.error());
            return;
        }
        if (!*read) {
            promise.succeed(std::nullopt);
            return;
        }
        if (!auth_repository::needsRefresh((*read)->session)) {
            promise.succeed((*read)->session.accessToken);
            return;
        }
        // One renewal at a time: with rotating refresh tokens a second one
        // would present a token the first has just replaced.
        Promise<std::optional<std::string>, AccountError> flight;
        std::optional<Future<std::optional<std::string>, AccountError>> joined;
        {
            std::lock_guard guard(lock_);
            if (refreshFlight_) {
                joined = refreshFlight_;
            } else {
                refreshFlight_ = flight.future();
            }
        }
        (joined ? *joined : flight.future()).onComplete([promise](const auto& r) { promise.complete(r); });
        if (!joined) refreshOnce(flight);
    });
    return promise.future();
}

void AuthRepository::finishFlight(const Promise<std::optional<std::string>, AccountError>& flight,
                                  Result<std::optional<std::string>> r) {
    {
        std::lock_guard guard(lock_);
        refreshFlight_.reset();
    }
    flight.complete(std::move(r));
}

// Reads the session again: a renewal that finished just before may already
// have stored a fresh one.
void AuthRepository::refreshOnce(Promise<std::optional<std::string>, AccountError> flight) {
    const auto failed = [this, flight](const AccountError& e) {
        Log::error(std::nullopt, [&] { return "failed to refresh the access token " + e.description(); }, auth_repository::logFile);
        finishFlight(flight, std::unexpected(e));
    };
    userSessionDataStore_->read().onComplete([this, flight, failed](const Result<std::optional<UserSession>>& read) {
        if (!read) return failed(read.error());
        if (!*read) return finishFlight(flight, std::optional<std::string>());
        const UserSession current = **read;
        if (!auth_repository::needsRefresh(current.session)) return finishFlight(flight, current.session.accessToken);
        Log::debug("we need to update the access token", auth_repository::logFile);
        authApi_->refresh(current.session).onComplete([this, flight, failed, current, profile = current.profile](const Result<Session>& renewed) {
            if (!renewed) return failed(renewed.error());
            Log::debug("successfully refreshed the access token / session", auth_repository::logFile);
            const Session renewedFrom = current.session;
            userSessionDataStore_->replace(renewedFrom, UserSession{*renewed, profile})
                .onComplete([this, flight, failed](const Result<std::optional<UserSession>>& saved) {
                    if (!saved) return failed(saved.error());
                    if (!*saved) {
                        // Signed out, or another sign-in, while renewing: the stored session wins.
                        userSessionDataStore_->read().onComplete([this, flight](const Result<std::optional<UserSession>>& now) {
                            if (!now) return finishFlight(flight, std::unexpected(now.error()));
                            finishFlight(flight, *now ? std::optional((*now)->session.accessToken) : std::nullopt);
                        });
                        return;
                    }
                    Log::debug("successfully cached the updated session", auth_repository::logFile);
                    finishFlight(flight, (*saved)->session.accessToken);
                });
        });
    });
}

} // namespace velmora
