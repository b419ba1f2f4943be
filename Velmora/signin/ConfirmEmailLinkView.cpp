#include "Velmora/signin/ConfirmEmailLinkView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Velmora/signin/AuthForm.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/Redaction.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringHelpers.h"

namespace velmora::app {
namespace confirm_email_link_view {
namespace {

using Command = telemetry::Command;
using MDValues = telemetry::MDValues;
using ScreenType = ConfirmEmailLinkView::ScreenType;
using Loading = AuthenticationViewModel::LoadingState;

constexpr FileId logFile{"Velmora/ConfirmEmailLinkView"};
constexpr int kCardPadding = 32;
constexpr double kCardRadius = 16;
constexpr int kBodySpacing = 24;
constexpr int kMailIconSize = 24;
constexpr int kMessageWidth = 400;
constexpr int kMessageBottomPadding = 32;
constexpr double kLineSpacing = 12;
constexpr double kResendSuccessDelay = 2.0;

// The event source of the close button; recorded whatever it is.
MDValues closeSource(ScreenType screen, bool isSignIn, bool passwordEmpty) {
    switch (screen) {
    case ScreenType::loginLink:
        return isSignIn ? MDValues::login_ml_check_inbox : passwordEmpty ? MDValues::ac_ml_check_inbox : MDValues::unknown;
    case ScreenType::verifyEmail:
        return isSignIn ? MDValues::unknown : passwordEmpty ? MDValues::ac_pw_check_inbox : MDValues::unknown;
    case ScreenType::resetPassword: return MDValues::pw_reset_password_check_inbox;
    }
    return MDValues::unknown;
}

// The event source of a resend; nothing is recorded for `unknown`.
MDValues resendSource(ScreenType screen, bool isSignIn, bool passwordEmpty) {
    switch (screen) {
    case ScreenType::loginLink: return closeSource(screen, isSignIn, passwordEmpty);
    case ScreenType::verifyEmail: return MDValues::ac_pw_check_inbox;
    case ScreenType::resetPassword: return MDValues::pw_reset_password_check_inbox;
    }
    return MDValues::unknown;
}

QString span(const QString& text, const char* color) {
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(style::color(color).name(), text.toHtmlEscaped());
}

} // namespace
} // namespace confirm_email_link_view

const char* ConfirmEmailLinkView::caseName(confirm_email_link_view::ScreenType type) {
    switch (type) {
    case confirm_email_link_view::ScreenType::loginLink: return "loginLink";
    case confirm_email_link_view::ScreenType::verifyEmail: return "verifyEmail";
    case confirm_email_link_view::ScreenType::resetPassword: return "resetPassword";
    }
    return "";
}

QString ConfirmEmailLinkView::ending(confirm_email_link_view::ScreenType screen) {
    switch (screen) {
    case confirm_email_link_view::ScreenType::loginLink: return LocalizedStrings::withYourLoginLink();
    case confirm_email_link_view::ScreenType::verifyEmail: return LocalizedStrings::withVerifyEmail();
    case confirm_email_link_view::ScreenType::resetPassword: return LocalizedStrings::withPasswordResetInstructions();
    }
    return {};
}

QString ConfirmEmailLinkView::messageHtml(const QString& email, confirm_email_link_view::ScreenType screen) {
    return QStringLiteral("<p style=\"margin:0;-qt-line-height-type:line-distance;line-height:%1px;\">%2%3%4</p>")
        .arg(confirm_email_link_view::kLineSpacing)
        .arg(confirm_email_link_view::span(LocalizedStrings::weVeSentEmail(), "woodsmoke"), confirm_email_link_view::span(email, "links"), confirm_email_link_view::span(ending(screen), "woodsmoke"));
}

ConfirmEmailLinkView::ConfirmEmailLinkView(std::shared_ptr<AuthenticationViewModel> viewModel, confirm_email_link_view::ScreenType screen,
                                           bool isSignIn, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), screen_(screen), isSignIn_(isSignIn) {
    setObjectName("confirmEmailLinkView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(confirm_email_link_view::kCardPadding, confirm_email_link_view::kCardPadding, confirm_email_link_view::kCardPadding, confirm_email_link_view::kCardPadding);
    column->setSpacing(style::defaultSpacing);

    const QString title = screen == confirm_email_link_view::ScreenType::loginLink     ? LocalizedStrings::loginLink()
                          : screen == confirm_email_link_view::ScreenType::verifyEmail ? LocalizedStrings::verifyEmail()
                                                              : LocalizedStrings::resetPassword();
    auto* top = new QHBoxLayout;
    top->setSpacing(style::defaultSpacing);
    ButtonLook close{.title = title,
                     .icon = "close",
                     .colors = {style::color("dark-headings"), style::color("dark"), style::color("neutral-75"),
                                QColor(Qt::transparent)}};
    auto* closeButton = makeButton(close, [this] { this->close(); }, "close", this);
    top->addWidget(closeButton);
    top->addStretch();
    column->addLayout(top);
    for (auto* label : closeButton->findChildren<QLabel*>()) {
        if (label->text() == title) title_ = label;
    }
    column->addStretch();

    auto* body = new QVBoxLayout;
    body->setSpacing(confirm_email_link_view::kBodySpacing);
    auto* mail = new ImageView(style::image("share-mail"), ImageView::ContentMode::fit, this);
    mail->setObjectName("mailIcon");
    mail->setTemplateTint(style::color("dark-headings"));
    mail->setFixedSize(confirm_email_link_view::kMailIconSize, confirm_email_link_view::kMailIconSize);
    body->addWidget(mail);
    auto* heading = new Text(LocalizedStrings::checkYourInbox(), this);
    heading->setObjectName("heading");
    heading->setFont(style::font("MatterSQTrial-Regular", 32));
    heading->setLineSpacing(confirm_email_link_view::kLineSpacing);
    style::setTextColor(*heading, "dark-headings");
    body->addWidget(heading);
    message_ = new QLabel(this);
    message_->setObjectName("message");
    message_->setTextFormat(Qt::RichText);
    message_->setWordWrap(true);
    message_->setFont(style::font("MatterSQTrial-Regular", 15));
    message_->setFixedWidth(confirm_email_link_view::kMessageWidth);
    message_->setContentsMargins(0, 0, 0, confirm_email_link_view::kMessageBottomPadding);
    body->addWidget(message_);
    column->addLayout(body);

    auto* resendLabel = new QLabel(LocalizedStrings::resendEmail());
    QFont font = style::font("MatterSQTrial-Regular", 15);
    font.setUnderline(true);
    resendLabel->setFont(font);
    style::setTextColor(*resendLabel, "links");
    resend_ = new VmButton(resendLabel, nullptr, [this] { resendEmail(); }, std::nullopt, std::nullopt, this);
    resend_->setObjectName("resend");
    resend_->setAccessibleName(LocalizedStrings::resendEmail());
    column->addWidget(resend_, 0, Qt::AlignLeft);
    column->addStretch();

    viewModel_->email.sink(DispatchQueue::main(), [this](const auto&) { renderMessage(); }).store(subs_);
}

void ConfirmEmailLinkView::renderMessage() {
    message_->setText(messageHtml(QString::fromStdString(viewModel_->email.value()), screen_));
}

void ConfirmEmailLinkView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(painting::roundedRect(QRectF(rect()), confirm_email_link_view::kCardRadius), style::color("neutral-50"));
}

void ConfirmEmailLinkView::close() {
    const confirm_email_link_view::MDValues source = confirm_email_link_view::closeSource(screen_, isSignIn_, viewModel_->password.value().empty());
    auto model = viewModel_;
    Activity::animateOnMain([model, source] {
        signin::recordSource(confirm_email_link_view::Command::auth_cross_button_clicked, source);
        model->setState(AuthenticationViewModel::State{AuthenticationViewModel::State::Signin{
            AuthenticationViewModel::State::Step::common}});
    });
}

void ConfirmEmailLinkView::resendEmail() {
    if (viewModel_->loadingState.value().is<confirm_email_link_view::Loading::Loading>()) return; // one mail at a time
    const std::string email = viewModel_->email.value();
    Log::debug([&] { return "Resend link to email " + redacted(email) + " for ScreenType: " + caseName(screen_); }, confirm_email_link_view::logFile);
    viewModel_->loadingState.send(confirm_email_link_view::Loading::loading());
    std::weak_ptr<AuthenticationViewModel> weak = viewModel_;
    // The loading state belongs to the shared model, which outlives this
    // screen: its end must come even when the screen is gone by then.
    const auto finish = [weak](const std::expected<void, AccountError>& result) {
        if (!result) {
            if (auto model = weak.lock()) model->loadingState.send(confirm_email_link_view::Loading::error(result.error()));
            return;
        }
        DispatchQueue::main().asyncAfter(confirm_email_link_view::kResendSuccessDelay * signin::timeScale(), [weak] {
            if (auto model = weak.lock()) model->loadingState.send(confirm_email_link_view::Loading::success());
        });
    };
    switch (screen_) {
    case confirm_email_link_view::ScreenType::resetPassword:
        if (!forgotPasswordViewModel_) forgotPasswordViewModel_ = ForgotPasswordViewModel::make(viewModel_);
        forgotPasswordViewModel_->email.send(email);
        forgotPasswordViewModel_->confirm();
        // An address the reset refuses starts no request: end the shared spinner too.
        if (!forgotPasswordViewModel_->loadingState.value().is<confirm_email_link_view::Loading::Loading>()) {
            viewModel_->loadingState.send(confirm_email_link_view::Loading::error());
        }
        break;
    case confirm_email_link_view::ScreenType::verifyEmail:
        viewModel_->resendVerificationEmail().onComplete(DispatchQueue::main(), finish);
        break;
    case confirm_email_link_view::ScreenType::loginLink:
        viewModel_->resendLoginLink().onComplete(DispatchQueue::main(), finish);
        break;
    }
    const confirm_email_link_view::MDValues source = confirm_email_link_view::resendSource(screen_, isSignIn_, viewModel_->password.value().empty());
    if (source != confirm_email_link_view::MDValues::unknown) signin::recordSource(confirm_email_link_view::Command::auth_email_resent, source);
}

} // namespace velmora::app
