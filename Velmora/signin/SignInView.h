#pragma once
// The form with which an existing user logs in: the address, then the
// password (password sign-in) or a login link; and the forgot-password step
// that asks for a reset e-mail. The view models check the input and report
// errors; the form enables its buttons, switches its steps, shows the
// models' messages and records usage events.
#include <memory>
#include <optional>

#include "Velmora/signin/AuthForm.h"
#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"
#include "VelmoraKit/accounts/ForgotPasswordViewModel.h"

namespace velmora::app {

enum class SignInTypeView { password, email, forgotPassword };

// "Don't have an account? Create An Account": switches the host to account
// creation and clears the caller's field through `clearQuery`.
AccountRow* makeDontHaveAccount(std::shared_ptr<AuthenticationViewModel> viewModel,
                                Binding<LoginTypeScreen> loginHandlerType, std::function<void()> clearQuery);

class SignInView : public AuthFormView {
public:
    SignInView(std::shared_ptr<AuthenticationViewModel> viewModel, Binding<LoginTypeScreen> loginHandlerType,
               QWidget* parent = nullptr);

    SignInTypeView viewType() const { return viewType_; }
    bool nextButtonEnabled() const { return nextButtonEnabled_; }
    bool previousButtonEnabled() const { return previousButtonEnabled_; }
    int segmentProgress() const { return segmentProgress_; }
    const QString& nextTitleButton() const { return nextTitleButton_; }
    bool showPassword() const { return showPassword_; }
    const std::shared_ptr<ForgotPasswordViewModel>& forgotPasswordViewModel() const { return forgotPasswordViewModel_; }
    AccountRow* dontHaveAccount() const { return dontHaveAccount_; }

protected:
    void queryChanged() override;
    void nextClicked() override;
    void backClicked() override;
    void appeared() override;

private:
    using State = AuthenticationViewModel::State;

    void render();
    void setViewType(SignInTypeView type);
    void toPasswordStep();
    void toForgotPasswordStep();
    void backToEmailStep();
    void closeClicked();
    void eyeClicked();
    void resetPasswordClicked();
    void logInClicked();
    bool loading() const;
    // The sign-in model's message, else the forgot-password model's.
    std::optional<ErrorMessage> shownError() const;
    void buildUnderField(QWidget* parent);

    std::shared_ptr<AuthenticationViewModel> viewModel_;
    Binding<LoginTypeScreen> loginHandlerType_;
    std::shared_ptr<ForgotPasswordViewModel> forgotPasswordViewModel_;
    bool nextButtonEnabled_ = false;
    bool previousButtonEnabled_ = true;
    int segmentProgress_ = 0;
    QString nextTitleButton_;
    bool showPassword_ = false;
    SignInTypeView viewType_ = SignInTypeView::email;
    AccountRow* dontHaveAccount_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
