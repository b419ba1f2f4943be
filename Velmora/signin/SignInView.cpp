#include "Velmora/signin/SignInView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "Velmora/signin/AuthInfoViews.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/StringHelpers.h"

namespace velmora::app {
namespace sign_in_view {
namespace {

using Command = telemetry::Command;
using MDKeys = telemetry::MDKeys;
using MDValues = telemetry::MDValues;
using Step = AuthenticationViewModel::State::Step;
using State = AuthenticationViewModel::State;

constexpr int kPasswordPercent = 45;
constexpr int kFullPercent = 100;
constexpr int kUnderRowHeight = 40;
constexpr int kErrorLeadingPadding = 16;

bool isSignin(const State& s, Step step) {
    const auto* v = s.get<State::Signin>();
    return v && v->step == step;
}

ButtonWithTitle::Colors nextColors(bool enabled, SignInTypeView step) {
    if (!enabled && step == SignInTypeView::forgotPassword) {
        return {style::color("light-headings"), QColor(Qt::transparent), style::color("forgot-password-disabled"),
                style::color("forgot-password-disabled")};
    }
    return nextButtonColors(enabled);
}

} // namespace
} // namespace sign_in_view

SignInView::SignInView(std::shared_ptr<AuthenticationViewModel> viewModel, Binding<LoginTypeScreen> loginHandlerType,
                       QWidget* parent)
    : AuthFormView(2, parent), viewModel_(std::move(viewModel)), loginHandlerType_(std::move(loginHandlerType)) {
    setObjectName("signInView");
    dontHaveAccount_ = makeDontHaveAccount(viewModel_, loginHandlerType_, [this] { setQuery(""); });
    setAccountRow(dontHaveAccount_);
    render();
    viewModel_->errorMessage.sink(DispatchQueue::main(), [this](const auto&) { render(); }).store(subs_);
    viewModel_->email.sink(DispatchQueue::main(), [this](const auto&) { render(); }).store(subs_);
}

bool SignInView::loading() const {
    const auto& s = viewModel_->loadingState.value();
    using L = AuthenticationViewModel::LoadingState;
    return s.is<L::Loading>() || s.is<L::BackgroundLoading>();
}

std::optional<ErrorMessage> SignInView::shownError() const {
    if (auto error = viewModel_->errorMessage.value()) return error;
    if (forgotPasswordViewModel_) return forgotPasswordViewModel_->errorMessage.value();
    return std::nullopt;
}

// ---- drawing ------------------------------------------------------------------------

void SignInView::render() {
    const bool forgot = viewType_ == SignInTypeView::forgotPassword;
    const bool password = viewType_ == SignInTypeView::password;
    setTitle(forgot ? LocalizedStrings::resetPassword() : LocalizedStrings::loginToVelmora());

    if (password) {
        const QString email = QString::fromStdString(viewModel_->email.value());
        setAccessory("password:" + email, [email](QWidget* parent) { parent->layout()->addWidget(new AuthInfoView(email, parent)); });
    } else if (forgot) {
        setAccessory("forgot", [this](QWidget* parent) {
            ButtonLook close{.icon = "close", .colors = plainButtonColors(), .accessibleName = "Close"};
            parent->layout()->addWidget(makeButton(close, [this] { closeClicked(); }, "close", parent));
        });
    } else {
        setAccessory("", {});
    }

    setQuestion(password ? LocalizedStrings::enterYourPassword() : LocalizedStrings::whatSYourEmail());
    setField(password ? LocalizedStrings::enterYourPassword() : LocalizedStrings::enterYourEmail(),
             password && !showPassword_, nextButtonEnabled_);

    const auto error = shownError();
    const QString errorKey = error ? error->id.toString() + QString::fromStdString(error->message) : QString();
    setUnderField(QString::number(int(viewType_)) + (showPassword_ ? "+" : "-") + errorKey,
                  [this](QWidget* parent) { buildUnderField(parent); });

    setProgress(!forgot, segmentProgress_, password ? 2 : 1);
    backSlot()->setVisible(!forgot);
    backSlot()->set(ButtonLook{.icon = "chevron-left", .enabled = previousButtonEnabled_, .colors = plainButtonColors(),
                               .accessibleName = "Back"});
    nextSlot()->set(ButtonLook{.title = nextTitleButton_,
                               .icon = forgot ? "check" : "chevron-right",
                               .iconSize = forgot ? 14.0 : 24.0,
                               .position = ButtonWithTitle::TextPosition::leftIcon,
                               .enabled = nextButtonEnabled_,
                               .colors = sign_in_view::nextColors(nextButtonEnabled_, viewType_),
                               .accessibleName = "Next"});
}

void SignInView::buildUnderField(QWidget* parent) {
    auto* row = parent->layout();
    const auto error = shownError();
    switch (viewType_) {
    case SignInTypeView::email:
        row->addWidget(errorLine(error, parent));
        return;
    case SignInTypeView::password: {
        ButtonLook eye{.icon = showPassword_ ? "eye-off" : "eye", .iconSize = 16, .height = double(sign_in_view::kUnderRowHeight),
                       .colors = plainButtonColors(), .accessibleName = showPassword_ ? "Hide password" : "Show password"};
        row->addWidget(makeButton(eye, [this] { eyeClicked(); }, "eye", parent));
        ButtonLook reset{.title = LocalizedStrings::resetPassword(), .height = double(sign_in_view::kUnderRowHeight),
                         .colors = plainButtonColors()};
        row->addWidget(makeButton(reset, [this] { resetPasswordClicked(); }, "resetPassword", parent));
        if (error) row->addWidget(paddedLeading(new AuthErrorInfoView(*error), sign_in_view::kErrorLeadingPadding, parent));
        static_cast<QHBoxLayout*>(row)->addStretch();
        return;
    }
    case SignInTypeView::forgotPassword: {
        auto* prompt = new Text(LocalizedStrings::rememberYourPassword(), parent);
        prompt->setObjectName("rememberPrompt");
        prompt->setFont(style::font("MatterSQTrial-Regular", 13));
        prompt->setLineSpacing(12);
        style::setTextColor(*prompt, "dark-headings");
        row->addWidget(prompt);
        auto* label = new QLabel(LocalizedStrings::login());
        QFont font = style::font("MatterSQTrial-Regular", 13);
        font.setUnderline(true);
        label->setFont(font);
        style::setTextColor(*label, "links");
        auto* logIn = new VmButton(label, nullptr, [this] { logInClicked(); }, std::nullopt, std::nullopt, parent);
        logIn->setObjectName("logIn");
        logIn->setAccessibleName(LocalizedStrings::login());
        row->addWidget(logIn);
        if (error) row->addWidget(paddedLeading(new AuthErrorInfoView(*error), sign_in_view::kErrorLeadingPadding, parent));
        static_cast<QHBoxLayout*>(row)->addStretch();
        return;
    }
    }
}

// ---- steps ---------------------------------------------------------------------------

void SignInView::setViewType(SignInTypeView type) {
    const bool changed = type != viewType_;
    viewType_ = type;
    if (changed) focusSoon();
}

void SignInView::toPasswordStep() {
    nextButtonEnabled_ = false;
    segmentProgress_ = sign_in_view::kPasswordPercent;
    setQuery("");
    setViewType(SignInTypeView::password);
    render();
}

void SignInView::toForgotPasswordStep() {
    if (!forgotPasswordViewModel_) {
        forgotPasswordViewModel_ = ForgotPasswordViewModel::make(viewModel_);
        forgotPasswordViewModel_->errorMessage.sink(DispatchQueue::main(), [this](const auto&) { render(); }).store(subs_);
    }
    viewModel_->errorMessage.send(std::nullopt);
    nextTitleButton_ = LocalizedStrings::confirm();
    setViewType(SignInTypeView::forgotPassword);
    nextButtonEnabled_ = false;
    setQuery("");
    render();
}

void SignInView::backToEmailStep() {
    segmentProgress_ = sign_in_view::kFullPercent;
    setViewType(SignInTypeView::email);
    setQuery(QString::fromStdString(viewModel_->email.value()));
    render();
}

// ---- typing ----------------------------------------------------------------------------

void SignInView::queryChanged() {
    const QString text = query();
    const std::string value = text.toStdString();
    switch (viewType_) {
    case SignInTypeView::password:
        viewModel_->password.send(value);
        nextButtonEnabled_ = !text.isEmpty();
        segmentProgress_ = nextButtonEnabled_ ? sign_in_view::kFullPercent : sign_in_view::kPasswordPercent;
        nextTitleButton_ = nextButtonEnabled_ ? LocalizedStrings::login() : QString();
        break;
    case SignInTypeView::email: {
        nextButtonEnabled_ = isValidEmail(value);
        segmentProgress_ = nextButtonEnabled_ ? sign_in_view::kFullPercent : sign_in_view::kPasswordPercent;
        const sign_in_view::State state = viewModel_->state.value();
        const bool loginLink = state.isLoginLinkSignin() || state.isLoginLinkSignup();
        nextTitleButton_ = !nextButtonEnabled_ ? QString() : loginLink ? LocalizedStrings::confirm() : LocalizedStrings::password();
        if (nextButtonEnabled_) viewModel_->email.send(value);
        break;
    }
    case SignInTypeView::forgotPassword:
        nextButtonEnabled_ = isValidEmail(value);
        segmentProgress_ = 0;
        nextTitleButton_ = LocalizedStrings::confirm();
        if (nextButtonEnabled_) {
            if (forgotPasswordViewModel_) forgotPasswordViewModel_->email.send(value);
            viewModel_->email.send(value);
        }
        break;
    }
    viewModel_->errorMessage.send(std::nullopt);
    render();
}

// ---- actions ------------------------------------------------------------------------------

void SignInView::nextClicked() {
    if (!nextButtonEnabled_) return;
    switch (viewType_) {
    case SignInTypeView::email: {
        if (loading()) return; // a request is on its way
        const sign_in_view::State state = viewModel_->state.value();
        if (sign_in_view::isSignin(state, sign_in_view::Step::password)) {
            signin::recordSource(sign_in_view::Command::auth_next_button_clicked, sign_in_view::MDValues::login_pw_enter_email);
            toPasswordStep();
        } else if (sign_in_view::isSignin(state, sign_in_view::Step::loginLink)) {
            signin::recordSource(sign_in_view::Command::auth_next_button_clicked, sign_in_view::MDValues::login_ml_enter_email);
            viewModel_->continueAuthenticating();
        }
        return;
    }
    case SignInTypeView::password:
        if (loading()) return;
        signin::recordSource(sign_in_view::Command::auth_next_button_clicked, sign_in_view::MDValues::login_pw_enter_pw);
        viewModel_->continueAuthenticating();
        return;
    case SignInTypeView::forgotPassword:
        signin::recordSource(sign_in_view::Command::auth_next_button_clicked, sign_in_view::MDValues::pw_reset_password);
        if (forgotPasswordViewModel_ &&
            !forgotPasswordViewModel_->loadingState.value().is<ForgotPasswordViewModel::LoadingState::Loading>()) {
            forgotPasswordViewModel_->confirm();
        }
        return;
    }
}

void SignInView::backClicked() {
    if (!previousButtonEnabled_) return;
    if (viewType_ == SignInTypeView::password) {
        signin::recordSource(sign_in_view::Command::auth_back_button_clicked, sign_in_view::MDValues::login_pw_enter_pw);
        backToEmailStep();
    } else if (viewType_ == SignInTypeView::email) {
        const bool loginLink = sign_in_view::isSignin(viewModel_->state.value(), sign_in_view::Step::loginLink);
        signin::recordSource(sign_in_view::Command::auth_back_button_clicked,
                             loginLink ? sign_in_view::MDValues::login_ml_enter_email : sign_in_view::MDValues::login_pw_enter_email);
        if (loginHandlerType_.set) loginHandlerType_.set(LoginTypeScreen::registerLogin);
        viewModel_->setState(sign_in_view::State{sign_in_view::State::Signin{sign_in_view::Step::common}});
    }
}

void SignInView::closeClicked() {
    auto model = viewModel_;
    Activity::animateOnMain([model] {
        model->setState(sign_in_view::State{sign_in_view::State::Signin{sign_in_view::Step::common}});
        signin::recordSource(sign_in_view::Command::auth_cross_button_clicked, sign_in_view::MDValues::pw_reset_password);
    });
}

void SignInView::eyeClicked() {
    QPointer<SignInView> self(this);
    Activity::animateOnMain([self] {
        if (!self) return;
        self->showPassword_ = !self->showPassword_;
        self->render();
        Telemetry::recordV2(sign_in_view::Command::auth_password_visibility_changed,
                            {{sign_in_view::MDKeys::visibility, self->showPassword_ ? sign_in_view::MDValues::on : sign_in_view::MDValues::off},
                             {sign_in_view::MDKeys::source, sign_in_view::MDValues::login}});
    });
}

void SignInView::resetPasswordClicked() {
    toForgotPasswordStep();
    Telemetry::recordV2(sign_in_view::Command::auth_password_reset_clicked, {});
}

void SignInView::logInClicked() {
    setViewType(SignInTypeView::email);
    setQuery("");
    render();
    signin::recordSource(sign_in_view::Command::auth_with_password_clicked, sign_in_view::MDValues::login_reset_pw);
}

AccountRow* makeDontHaveAccount(std::shared_ptr<AuthenticationViewModel> viewModel,
                                Binding<LoginTypeScreen> loginHandlerType, std::function<void()> clearQuery) {
    auto* row = new AccountRow(LocalizedStrings::dontHaveAnAccount(), LocalizedStrings::createAnAccount(),
                               [viewModel, loginHandlerType, clearQuery] {
                                   if (loginHandlerType.set) loginHandlerType.set(LoginTypeScreen::registerMode);
                                   viewModel->setState(sign_in_view::State{sign_in_view::State::Signup{sign_in_view::Step::common}});
                                   if (clearQuery) clearQuery();
                                   signin::recordSource(sign_in_view::Command::auth_create_account_clicked, sign_in_view::MDValues::during_login);
                               });
    row->setObjectName("dontHaveAccount");
    return row;
}

void SignInView::appeared() {
    if (viewType_ == SignInTypeView::email && viewModel_->errorMessage.value() &&
        !sign_in_view::isSignin(viewModel_->state.value(), sign_in_view::Step::loginLink)) {
        toPasswordStep();
    }
}

} // namespace velmora::app
