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

const char* ConfirmEmailLinkView::caseName(ScreenType type) {
    switch (type) {
    case ScreenType::loginLink: return "loginLink";
    case ScreenType::verifyEmail: return "verifyEmail";
    case ScreenType::resetPassword: return "resetPassword";
    }
    return "";
}

QString ConfirmEmailLinkView::ending(ScreenType screen) {
    switch (screen) {
    case ScreenType::loginLink: return LocalizedStrings::withYourLoginLink();
    case ScreenType::verifyEmail: return LocalizedStrings::withVerifyEmail();
    case ScreenType::resetPassword: return LocalizedStrings::withPasswordResetInstructions();
    }
    return {};
}

QString ConfirmEmailLinkView::messageHtml(const QString& email, ScreenType screen) {
    return QStringLiteral("<p style=\"margin:0;-qt-line-height-type:line-distance;line-height:%1px;\">%2%3%4</p>")
        .arg(kLineSpacing)
        .arg(span(LocalizedStrings::weVeSentEmail(), "woodsmoke"), span(email, "links"), span(ending(screen), "woodsmoke"));
}

ConfirmEmailLinkView::ConfirmEmailLinkView(std::shared_ptr<AuthenticationViewModel> viewModel, ScreenType screen,
                                           bool isSignIn, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), screen_(screen), isSignIn_(isSignIn) {
    setObjectName("confirmEmailLinkView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(style::defaultSpacing);

    const QString title = screen == ScreenType::loginLink     ? LocalizedStrings::loginLink()
                          : screen == ScreenType::verifyEmail ? LocalizedStrings::verifyEmail()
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
    body->setSpacing(kBodySpacing);
    auto* mail = new ImageView(style::image("share-mail"), ImageView::ContentMode::fit, this);
    mail->setObjectName("mailIcon");
    mail->setTemplateTint(style::color("dark-headings"));
    mail->setFixedSize(kMailIconSize, kMailIconSize);
    body->addWidget(mail);
    auto* heading = new Text(LocalizedStrings::checkYourInbox(), this);
    heading->setObjectName("heading");
    heading->setFont(style::font("MatterSQTrial-Regular", 32));
    heading->setLineSpacing(kLineSpacing);
    style::setTextColor(*heading, "dark-headings");
    body->addWidget(heading);
    message_ = new QLabel(this);
    message_->setObjectName("message");
    message_->setTextFormat(Qt::RichText);
    message_->setWordWrap(true);
    message_->setFont(style::font("MatterSQTrial-Regular", 15));
    message_->setFixedWidth(kMessageWidth);
    message_->setContentsMargins(0, 0, 0, kMessageBottomPadding);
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
    p.fillPath(painting::roundedRect(QRectF(rect()), kCardRadius), style::color("neutral-50"));
}

void ConfirmEmailLinkView::close() {
    const MDValues source = closeSource(screen_, isSignIn_, viewModel_->password.value().empty());
    auto model = viewModel_;
    Activity::animateOnMain([model, source] {
        signin::recordSource(Command::auth_cross_button_clicked, source);
        model->setState(AuthenticationViewModel::State{AuthenticationViewModel::State::Signin{
            AuthenticationViewModel::State::Step::common}});
    });
}

void ConfirmEmailLinkView::resendEmail() {
    if (viewModel_->loadingState.value().is<Loading::Loading>()) return; // one mail at a time
    const std::string email = viewModel_->email.value();
    Log::debug([&] { return "Resend link to email " + redacted(email) + " for ScreenType: " + caseName(screen_); }, logFile);
    viewModel_->loadingState.send(Loading::loading());
    std::weak_ptr<AuthenticationViewModel> weak = viewModel_;
    // The loading state belongs to the shared model, which outlives this
    // screen: its end must come even when the screen is gone by then.
    const auto finish = [weak](const std::expected<void, AccountError>& result) {
        if (!result) {
            if (auto model = weak.lock()) model->loadingState.send(Loading::error(result.error()));
            return;
        }
        DispatchQueue::main().asyncAfter(kResendSuccessDelay * signin::timeScale(), [weak] {
            if (auto model = weak.lock()) model->loadingState.send(Loading::success());
        });
    };
    switch (screen_) {
    case ScreenType::resetPassword:
        if (!forgotPasswordViewModel_) forgotPasswordViewModel_ = ForgotPasswordViewModel::make(viewModel_);
        forgotPasswordViewModel_->email.send(email);
        forgotPasswordViewModel_->confirm();
        // An address the reset refuses starts no request: end the shared spinner too.
        if (!forgotPasswordViewModel_->loadingState.value().is<Loading::Loading>()) {
            viewModel_->loadingState.send(Loading::error());
        }
        break;
    case ScreenType::verifyEmail:
        viewModel_->resendVerificationEmail().onComplete(DispatchQueue::main(), finish);
        break;
    case ScreenType::loginLink:
        viewModel_->resendLoginLink().onComplete(DispatchQueue::main(), finish);
        break;
    }
    const MDValues source = resendSource(screen_, isSignIn_, viewModel_->password.value().empty());
    if (source != MDValues::unknown) signin::recordSource(Command::auth_email_resent, source);
}

} // namespace velmora::app
