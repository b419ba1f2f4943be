#pragma once
// The host of the sign-in flow: below a small close button it shows the
// choice page or the form screen that the shared sign-in model's state
// selects, and keeps the choice page's variant, which the screens can change.
#include <memory>
#include <optional>

#include <QWidget>

#include "Velmora/signin/AuthForm.h"
#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"

class QLabel;

namespace velmora::app {

class AccountRow;
class CloseBarButton;
class VmPillButton;

// The choice page: create an account or log in, then how.
class Login : public QWidget {
public:
    using TypeScreen = LoginTypeScreen;

    Login(std::shared_ptr<AuthenticationViewModel> viewModel, Binding<TypeScreen> type, QWidget* parent = nullptr);

    // Draws the variant the binding holds now.
    void render();
    QLabel* titleLabel() const { return title_; }
    VmPillButton* firstButton() const { return first_; }
    VmPillButton* secondButton() const { return second_; }
    // DontHaveAccount, AlreadyHaveAccount, or none on the first page.
    AccountRow* accountRow() const { return accountRow_; }

private:
    void firstClicked();
    void secondClicked();

    std::shared_ptr<AuthenticationViewModel> viewModel_;
    Binding<TypeScreen> type_;
    std::optional<TypeScreen> shown_;
    QLabel* title_ = nullptr;
    QWidget* buttons_ = nullptr;
    VmPillButton* first_ = nullptr;
    VmPillButton* second_ = nullptr;
    QWidget* accountHolder_ = nullptr;
    AccountRow* accountRow_ = nullptr;
};

class LoginHandler : public QWidget {
public:
    LoginHandler(std::shared_ptr<AuthenticationViewModel> viewModel, LoginTypeScreen type, QWidget* parent = nullptr);

    LoginTypeScreen type() const { return type_; }
    // The screen shown below the close button; null in the states without one.
    QWidget* screen() const { return screen_; }
    CloseBarButton* closeButton() const { return close_; }
    const std::shared_ptr<AuthenticationViewModel>& viewModel() const { return viewModel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show(const AuthenticationViewModel::State& state);
    Binding<LoginTypeScreen> typeBinding();

    std::shared_ptr<AuthenticationViewModel> viewModel_;
    LoginTypeScreen type_;
    QString shownKey_;
    QWidget* screen_ = nullptr;
    CloseBarButton* close_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
