#pragma once
// The state behind the forgot-password screen: checks the address, asks for
// the reset e-mail, mirrors the outcome into the sign-in model, and after a
// too-many-requests answer counts down one minute (one timer, however often
// the answer comes).
#include <memory>
#include <optional>
#include <string>

#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"

namespace velmora {

class ForgotPasswordViewModel : public std::enable_shared_from_this<ForgotPasswordViewModel> {
public:
    using LoadingState = AuthenticationViewModel::LoadingState;

    static std::shared_ptr<ForgotPasswordViewModel> make(std::shared_ptr<AuthenticationViewModel> authViewModel);

    CurrentValueSubject<std::string> email{std::string()};
    CurrentValueSubject<std::optional<ErrorMessage>> errorMessage{std::nullopt};
    CurrentValueSubject<LoadingState> loadingState{LoadingState::idle()};
    const std::shared_ptr<AuthenticationViewModel> authViewModel;

    // Seconds left before a new link may be requested.
    int slowDownCounter() const { return slowDownCounter_; }

    // Ignored while a request runs.
    void confirm();
    void back() { authViewModel->back(); }
    void goSignUp();

    void setTickSecondsForTesting(double seconds) { tickSeconds_ = seconds; }

private:
    explicit ForgotPasswordViewModel(std::shared_ptr<AuthenticationViewModel> model) : authViewModel(std::move(model)) {}

    void failed(const AccountError& error);
    void setSlowDownCounter(int value);
    void tick();

    int slowDownCounter_ = 0;
    bool ticking_ = false;
    double tickSeconds_ = 1.0;
};

} // namespace velmora
