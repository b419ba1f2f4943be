#include "VelmoraKit/accounts/ForgotPasswordViewModel.h"

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/domain/LocalizedStrings.h"

namespace velmora {

namespace forgot_password_view_model {
namespace {
constexpr FileId logFile{"VelmoraKit/ForgotPasswordViewModel"};
} // namespace
} // namespace forgot_password_view_model

std::shared_ptr<ForgotPasswordViewModel> ForgotPasswordViewModel::make(std::shared_ptr<AuthenticationViewModel> authViewModel) {
    return std::shared_ptr<ForgotPasswordViewModel>(new ForgotPasswordViewModel(std::move(authViewModel)));
}

void ForgotPasswordViewModel::goSignUp() {
    authViewModel->setState(AuthenticationViewModel::State{AuthenticationViewModel::State::Signup{
        AuthenticationViewModel::State::Step::password}});
}

void ForgotPasswordViewModel::confirm() {
    if (loadingState.value().is<LoadingState::Loading>()) return;
    const std::string address = email.value();
    if (!isValidEmail(address)) {
        errorMessage.send(ErrorMessage(LocalizedStrings::invalid_email(), LocalizedStrings::invalid_email_message()));
        return;
    }
    errorMessage.send(std::nullopt);
    loadingState.send(LoadingState::loading());
    std::weak_ptr<ForgotPasswordViewModel> weak = weak_from_this();
    AuthRepository::shared().forgotPassword(address).onComplete([weak, address](const std::expected<void, AccountError>& r) {
        if (!r) Log::error(std::nullopt, [&] { return "could not initiate forgot password " + r.error().description(); }, forgot_password_view_model::logFile);
        DispatchQueue::main().async([weak, address, r] {
            auto self = weak.lock();
            if (!self) return;
            if (!r) return self->failed(r.error());
            self->authViewModel->loadingState.send(LoadingState::success());
            self->loadingState.send(LoadingState::success());
            self->authViewModel->setState(
                AuthenticationViewModel::State{AuthenticationViewModel::State::ForgotPasswordSuccess{address}});
        });
    });
}

void ForgotPasswordViewModel::failed(const AccountError& error) {
    loadingState.send(LoadingState::error());
    authViewModel->loadingState.send(LoadingState::error());
    const auto* idp = error.get<IdentityProviderError>();
    if (idp && idp->error() == std::optional<std::string>("too_many_requests")) {
        setSlowDownCounter(60);
        return;
    }
    errorMessage.send(ErrorMessage(LocalizedStrings::error(), LocalizedStrings::generic_error_description()));
}

void ForgotPasswordViewModel::setSlowDownCounter(int value) {
    slowDownCounter_ = value;
    if (slowDownCounter_ < 1) {
        if (errorMessage.value()) errorMessage.send(std::nullopt);
        return;
    }
    errorMessage.send(ErrorMessage(LocalizedStrings::error(),
                                   "Please wait " + std::to_string(slowDownCounter_) + " seconds before requesting a new link"));
    // A countdown already running carries on from the new value.
    if (ticking_) return;
    ticking_ = true;
    std::weak_ptr<ForgotPasswordViewModel> weak = weak_from_this();
    DispatchQueue::main().asyncAfter(tickSeconds_, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
}

void ForgotPasswordViewModel::tick() {
    ticking_ = false;
    setSlowDownCounter(slowDownCounter_ - 1);
}

} // namespace velmora
