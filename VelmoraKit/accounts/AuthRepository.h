#pragma once
// The one place where the user becomes signed in or out: drives the identity
// provider, registers new users with the backend, loads their record, keeps
// the session in the keychain and publishes `authState`. It also hands the
// backend client a fresh access token before every request.
//
// Every operation returns a future whose work has started. Operations of
// several steps run on the repository's own task queue (never the GUI thread)
// and send state changes from there; subscribers that touch views move to the
// main queue themselves.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "VelmoraKit/accounts/AccountError.h"
#include "VelmoraKit/accounts/Auth0RemoteApi.h"
#include "VelmoraKit/accounts/AuthState.h"
#include "VelmoraKit/accounts/UserRemoteApi.h"
#include "VelmoraKit/accounts/UserSessionDataStore.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Future.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora {

class AuthRepository {
public:
    // Created on first use, kept for the life of the process; installs itself
    // as the backend client's source of tokens and sign-outs.
    static AuthRepository& shared();

    AuthRepository(const AuthRepository&) = delete;
    AuthRepository& operator=(const AuthRepository&) = delete;

    struct LoginLinkOperation {
        struct Signup {
            std::string firstName;
            std::string lastName;
            bool operator==(const Signup&) const = default;
        };
        struct Signin {
            bool operator==(const Signin&) const = default;
        };
        std::variant<Signin, Signup> value;
        bool operator==(const LoginLinkOperation&) const = default;
    };

    // notSignedIn from creation until an operation sends another state.
    CurrentValueSubject<AuthState> authState{AuthState::notSignedIn()};
    // False until readUserSession has read what the last run stored, whatever
    // it held: until then, nobody signed in may only mean not restored yet.
    CurrentValueSubject<bool> storedSessionRead{false};

    Future<std::optional<UserSession>, AccountError> readUserSession();
    // Starts reading what the last run stored (the keychain's round trips) on
    // the store's queue and returns at once; nothing is published, so that
    // readUserSession() finds it read.
    void readUserSessionAhead();
    Future<void, AccountError> signinWithLoginLink(const std::string& email);
    Future<void, AccountError> signupWithLoginLink(const std::string& firstName, const std::string& lastName,
                                                   const std::string& email);
    Future<void, AccountError> resendLoginLink(const std::string& email);
    Future<UserSession, AccountError> continueSignup(const std::string& firstName, const std::optional<std::string>& lastName);
    // `code`: the login link's one-time code.
    Future<void, AccountError> handleLoginLinkCallback(const std::string& code);
    Future<UserSession, AccountError> signin(const std::string& email, const std::string& password);
    Future<UserSession, AccountError> signup(const std::string& firstName, const std::optional<std::string>& lastName,
                                             const std::string& email, const std::string& password);
    Future<UserSession, AccountError> completeSignin(const Session& session, bool viaLoginLink);
    Future<void, AccountError> forgotPassword(const std::string& email);
    Future<void, AccountError> resendVerificationEmail(const std::string& userId);
    // Always ends in notSignedIn, whether or not a session could be read or removed.
    Future<void, AccountError> signOut();
    // The token to send, renewed first when the session expires within
    // Session::refreshWindow and can be renewed. Concurrent callers share one
    // renewal. Absent when nobody is stored.
    Future<std::optional<std::string>, AccountError> accessToken();

    std::shared_ptr<Auth0RemoteApi> authApi() const { return authApi_; }
    std::optional<LoginLinkOperation> loginLinkOperation() const;

private:
    AuthRepository();

    template <class T> using Result = std::expected<T, AccountError>;
    template <class F> auto runTask(F body);

    Result<UserSession> storeSession(const UserSession& session);
    Result<void> registerUser(const Session& session, const std::string& firstName,
                              const std::optional<std::string>& lastName);
    Result<UserSession> completeSigninNow(const Session& session, bool viaLoginLink);
    Result<std::optional<UserSession>> readUserSessionNow();
    void refreshOnce(Promise<std::optional<std::string>, AccountError> flight);
    void finishFlight(const Promise<std::optional<std::string>, AccountError>& flight, Result<std::optional<std::string>> r);

    std::shared_ptr<Auth0RemoteApi> authApi_;
    std::shared_ptr<UserRemoteApi> userRemoteApi_;
    std::shared_ptr<UserSessionDataStore> userSessionDataStore_;

    mutable std::mutex lock_; // loginLinkOperation_, refreshFlight_
    std::optional<LoginLinkOperation> loginLinkOperation_;
    std::optional<Future<std::optional<std::string>, AccountError>> refreshFlight_;

    DispatchQueue tasks_;
};

// The deployment's own e-mail domain (config.yaml accounts.staff_email_domain).
std::optional<std::string> staffEmailDomain();
// True when the address's domain (after its last "@") is exactly `domain`, ignoring case.
bool emailHasDomain(std::string_view email, std::string_view domain);

} // namespace velmora
