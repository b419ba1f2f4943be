#pragma once
// The state behind the sign-in, sign-up, login-link, verification and name
// screens: validates what the user typed, calls the authentication
// repository, and moves from screen to screen with a history to step back.
//
// Views read and write the published fields (subjects) on the main thread;
// every change the model makes itself happens there too. While a request
// runs, further submissions are ignored, and every failure ends the spinner.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelmoraKit/accounts/AccountError.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/accounts/Session.h"
#include "VelmoraKit/core/Future.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora {

class AuthenticationViewModel : public std::enable_shared_from_this<AuthenticationViewModel> {
public:
    using LoadingState = GenericLoadingState<void, AccountError>;

    struct State {
        enum class Step { password, loginLink, common };
        struct Signin {
            Step step;
        };
        struct Signup {
            Step step;
        };
        struct ForgotPasswordSuccess {
            std::string email;
        };
        struct VerifyEmail {
            std::string email;
            std::string userId; // the provider's subject id; may be empty
            bool signin;
        };
        struct LoginLinkSent {
            std::string email;
            bool signin;
        };
        struct Landing {};
        struct ForgotPassword {};
        struct LoginLinkError {};
        struct EmailVerificationError {};
        struct VerifyName {};

        std::variant<Signin, Signup, ForgotPasswordSuccess, VerifyEmail, LoginLinkSent, Landing, ForgotPassword,
                     LoginLinkError, EmailVerificationError, VerifyName>
            value;

        template <class C> bool is() const { return std::holds_alternative<C>(value); }
        template <class C> const C* get() const { return std::get_if<C>(&value); }

        bool isSignin() const;
        bool isSignup() const;
        bool isLoginLinkSignin() const;
        bool isLoginLinkSignup() const;
        bool isVerifyName() const;
        // The case's name only: addresses and user ids never reach analytics.
        std::string caseName() const;

        // verifyEmail and loginLinkSent ignore their `signin` flag.
        bool operator==(const State& other) const;
    };

    enum class PasswordConditions { eight_chars, lowercase_char, uppercase_char, number, symbol };
    static const std::array<PasswordConditions, 5>& allCases();
    static bool passed(PasswordConditions condition, const std::string& password);

    static std::shared_ptr<AuthenticationViewModel> make(State initial);

    CurrentValueSubject<State> state;
    CurrentValueSubject<LoadingState> loadingState{LoadingState::idle()};
    CurrentValueSubject<std::optional<ErrorMessage>> errorMessage{std::nullopt};
    CurrentValueSubject<std::string> email{std::string()};
    CurrentValueSubject<std::string> firstName{std::string()};
    CurrentValueSubject<std::string> lastName{std::string()};
    CurrentValueSubject<std::string> password{std::string()};

    const std::vector<State>& history() const { return history_; }

    void continueAuthenticating();
    void setState(const State& next);
    void back();
    Future<void, AccountError> resendLoginLink();
    Future<void, AccountError> resendVerificationEmail();
    bool isValidPassword() const;

    // Delay before the handlers of password sign-in and sign-up run (seconds).
    void setHandlerDelayForTesting(double seconds) { handlerDelay_ = seconds; }

private:
    explicit AuthenticationViewModel(State initial) : state(std::move(initial)) {}

    bool validate(const State& current);
    void onSession(const UserSession& session, bool signin);
    void onFinished();
    void onFailure(const AccountError& error);

    std::vector<State> history_;
    double handlerDelay_ = 0.6;
};

} // namespace velmora
