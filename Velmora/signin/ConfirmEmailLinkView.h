#pragma once
// "Check your inbox": where the login link, verification e-mail or reset
// instructions went, a way to have the mail sent again, and a close button
// back to the choice page.
#include <memory>

#include <QWidget>

#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"
#include "VelmoraKit/accounts/ForgotPasswordViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;

namespace velmora::app {

class VmButton;

class ConfirmEmailLinkView : public QWidget {
public:
    enum class ScreenType { loginLink, verifyEmail, resetPassword };
    static const char* caseName(ScreenType type);

    ConfirmEmailLinkView(std::shared_ptr<AuthenticationViewModel> viewModel, ScreenType screen, bool isSignIn,
                         QWidget* parent = nullptr);

    ScreenType screen() const { return screen_; }
    bool isSignIn() const { return isSignIn_; }
    const std::shared_ptr<ForgotPasswordViewModel>& forgotPasswordViewModel() const { return forgotPasswordViewModel_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    VmButton* resendButton() const { return resend_; }

    // The paragraph's three parts: the lead, the address, the ending.
    static QString messageHtml(const QString& email, ScreenType screen);
    static QString ending(ScreenType screen);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void close();
    void resendEmail();
    void renderMessage();

    std::shared_ptr<AuthenticationViewModel> viewModel_;
    std::shared_ptr<ForgotPasswordViewModel> forgotPasswordViewModel_;
    ScreenType screen_;
    bool isSignIn_;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    VmButton* resend_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
