#pragma once
// The form with which a new user creates an account: first name, last name
// and address one at a time, then a new password that must pass five rules
// (password sign-up) or a login link sent from the address step.
#include <array>
#include <memory>
#include <optional>

#include "Velmora/signin/AuthForm.h"
#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"

namespace velmora::app {

// A step of the form; the address step greets the first name it was opened with.
struct SignUpTypeView {
    enum class Kind { email, firstName, lastName, password };
    Kind kind = Kind::firstName;
    QString name; // `email` only

    static SignUpTypeView email(QString name) { return {Kind::email, std::move(name)}; }
    bool operator==(const SignUpTypeView&) const = default;
};

// "Already have an account? Log in": switches the host to logging in and
// clears the caller's field through `clearQuery`.
AccountRow* makeAlreadyHaveAccount(std::shared_ptr<AuthenticationViewModel> viewModel,
                                   Binding<LoginTypeScreen> loginHandlerType, std::function<void()> clearQuery);

class SignUpView : public AuthFormView {
public:
    // The rules a new password must pass; the raw value is the rule's text.
    enum class NewPasswordValidator { nimCharacters, uppercase, lowercase, number, special };
    static const std::array<NewPasswordValidator, 5>& allCases();
    static QString rawValue(NewPasswordValidator rule);
    static std::optional<NewPasswordValidator> init(const QString& rawValue);
    static bool passes(NewPasswordValidator rule, const QString& password);

    SignUpView(std::shared_ptr<AuthenticationViewModel> viewModel, Binding<LoginTypeScreen> loginHandlerType,
               QWidget* parent = nullptr);

    const SignUpTypeView& viewType() const { return viewType_; }
    bool nextButtonEnabled() const { return nextButtonEnabled_; }
    int segmentProgress() const { return segmentProgress_; }
    const QString& nextTitleButton() const { return nextTitleButton_; }
    bool showPassword() const { return showPassword_; }
    AccountRow* alreadyHaveAccount() const { return alreadyHaveAccount_; }

protected:
    void queryChanged() override;
    void nextClicked() override;
    void backClicked() override;
    void appeared() override;

private:
    using State = AuthenticationViewModel::State;

    void render();
    void setViewType(SignUpTypeView type);
    void toPasswordStep();
    void eyeClicked();
    bool passwordMode() const;
    bool loading() const;
    void buildPasswordPanel(QWidget* parent);

    std::shared_ptr<AuthenticationViewModel> viewModel_;
    Binding<LoginTypeScreen> loginHandlerType_;
    bool nextButtonEnabled_ = false;
    bool previousButtonEnabled_ = true;
    int segmentProgress_ = 0;
    QString nextTitleButton_;
    bool showPassword_ = false;
    SignUpTypeView viewType_;
    AccountRow* alreadyHaveAccount_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
