#include "Velmora/signin/SignUpView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "Velmora/signin/AuthInfoViews.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/StringHelpers.h"

namespace velmora::app {
namespace sign_up_view {
namespace {

using Command = telemetry::Command;
using MDKeys = telemetry::MDKeys;
using MDValues = telemetry::MDValues;
using Step = AuthenticationViewModel::State::Step;
using State = AuthenticationViewModel::State;
using Kind = SignUpTypeView::Kind;

constexpr int kMinimumNameLength = 2;
constexpr int kUnderRowHeight = 40;
constexpr int kErrorLeadingPadding = 16;
constexpr int kRuleIconSize = 10;

bool isSignup(const State& s, Step step) {
    const auto* v = s.get<State::Signup>();
    return v && v->step == step;
}

// The first scalar of some character of `text` is in `set`.
bool anyCharacterIn(const QString& text, const QString& set) {
    for (const QString& c : signin::characters(text)) {
        const char32_t first = c.toUcs4().value(0);
        if (set.toUcs4().contains(first)) return true;
    }
    return false;
}

} // namespace
} // namespace sign_up_view

// ---- password rules ---------------------------------------------------------------

const std::array<SignUpView::NewPasswordValidator, 5>& SignUpView::allCases() {
    static const std::array<NewPasswordValidator, 5> cases{NewPasswordValidator::nimCharacters, NewPasswordValidator::uppercase,
                                                           NewPasswordValidator::lowercase, NewPasswordValidator::number,
                                                           NewPasswordValidator::special};
    return cases;
}

QString SignUpView::rawValue(NewPasswordValidator rule) {
    switch (rule) {
    case NewPasswordValidator::nimCharacters: return QStringLiteral("8 Characters minimum");
    case NewPasswordValidator::uppercase: return QStringLiteral("1 Uppercase character");
    case NewPasswordValidator::lowercase: return QStringLiteral("1 Lowercase character");
    case NewPasswordValidator::number: return QStringLiteral("1 Number");
    case NewPasswordValidator::special: return QStringLiteral("1 Symbol");
    }
    return {};
}

std::optional<SignUpView::NewPasswordValidator> SignUpView::init(const QString& raw) {
    for (auto rule : allCases()) {
        if (rawValue(rule) == raw) return rule;
    }
    return std::nullopt;
}

bool SignUpView::passes(NewPasswordValidator rule, const QString& password) {
    switch (rule) {
    case NewPasswordValidator::nimCharacters: return signin::characters(password).size() >= 8;
    case NewPasswordValidator::uppercase: return sign_up_view::anyCharacterIn(password, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case NewPasswordValidator::lowercase: return sign_up_view::anyCharacterIn(password, "abcdefghijklmnopqrstuvwxyz");
    case NewPasswordValidator::number: return sign_up_view::anyCharacterIn(password, "1234567890");
    case NewPasswordValidator::special: return sign_up_view::anyCharacterIn(password, "!@#$%^&*()_+-=[]{};:|<>?,.");
    }
    return false;
}

// ---- the form -------------------------------------------------------------------------

SignUpView::SignUpView(std::shared_ptr<AuthenticationViewModel> viewModel, Binding<LoginTypeScreen> loginHandlerType,
                       QWidget* parent)
    : AuthFormView(3, parent), viewModel_(std::move(viewModel)), loginHandlerType_(std::move(loginHandlerType)) {
    setObjectName("signUpView");
    alreadyHaveAccount_ = makeAlreadyHaveAccount(viewModel_, loginHandlerType_, [this] { setQuery(""); });
    setAccountRow(alreadyHaveAccount_);
    render();
    viewModel_->errorMessage.sink(DispatchQueue::main(), [this](const auto&) { render(); }).store(subs_);
}

bool SignUpView::passwordMode() const { return sign_up_view::isSignup(viewModel_->state.value(), sign_up_view::Step::password); }

bool SignUpView::loading() const {
    const auto& s = viewModel_->loadingState.value();
    using L = AuthenticationViewModel::LoadingState;
    return s.is<L::Loading>() || s.is<L::BackgroundLoading>();
}

void SignUpView::render() {
    setTitle(LocalizedStrings::createAccountBtn());
    QString question;
    QString placeholder;
    int step = 1;
    switch (viewType_.kind) {
    case sign_up_view::Kind::firstName:
        question = LocalizedStrings::whatSYourFirstName();
        placeholder = LocalizedStrings::enterYourFirstName();
        break;
    case sign_up_view::Kind::lastName:
        question = LocalizedStrings::whatSYourLastName();
        placeholder = LocalizedStrings::enterYourLastName();
        break;
    case sign_up_view::Kind::email:
        question = LocalizedStrings::welcomeWhatSYourEmail(viewType_.name);
        placeholder = LocalizedStrings::enterYourEmail();
        step = 2;
        break;
    case sign_up_view::Kind::password:
        question = LocalizedStrings::nowLetCreatePassword();
        placeholder = LocalizedStrings::createPassword();
        step = 3;
        break;
    }
    setQuestion(question);
    const bool password = viewType_.kind == sign_up_view::Kind::password;
    setField(placeholder, password && !showPassword_, nextButtonEnabled_);
    if (password) {
        const auto error = viewModel_->errorMessage.value();
        QString rules;
        for (auto rule : allCases()) rules += passes(rule, query()) ? "1" : "0";
        setUnderField(QString("password") + (showPassword_ ? "+" : "-") + rules +
                          (error ? error->id.toString() + QString::fromStdString(error->message) : QString()),
                      [this](QWidget* parent) { buildPasswordPanel(parent); });
    } else {
        setUnderField("spacer", [](QWidget* parent) { parent->layout()->addWidget(spacer40(parent)); });
    }
    setProgress(true, segmentProgress_, step);
    backSlot()->set(ButtonLook{.icon = "chevron-left", .enabled = previousButtonEnabled_, .colors = plainButtonColors(),
                               .accessibleName = "Back"});
    nextSlot()->set(ButtonLook{.title = nextTitleButton_,
                               .icon = "chevron-right",
                               .position = ButtonWithTitle::TextPosition::leftIcon,
                               .enabled = nextButtonEnabled_,
                               .colors = nextButtonColors(nextButtonEnabled_),
                               .accessibleName = "Next"});
}

void SignUpView::buildPasswordPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName("passwordPanel");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    auto* top = new QHBoxLayout;
    top->setSpacing(style::defaultSpacing);
    ButtonLook eye{.icon = showPassword_ ? "eye-off" : "eye", .iconSize = 16, .height = double(sign_up_view::kUnderRowHeight),
                   .colors = plainButtonColors(), .accessibleName = showPassword_ ? "Hide password" : "Show password"};
    top->addWidget(makeButton(eye, [this] { eyeClicked(); }, "eye", panel));
    if (const auto error = viewModel_->errorMessage.value()) {
        top->addWidget(paddedLeading(new AuthErrorInfoView(*error), sign_up_view::kErrorLeadingPadding, panel));
    }
    top->addStretch();
    column->addLayout(top);
    for (auto rule : allCases()) {
        const char* color = passes(rule, query()) ? "peacock" : "cloud-burst";
        auto* row = new QHBoxLayout;
        row->setSpacing(style::defaultSpacing);
        auto* check = new ImageView(style::image("check"), ImageView::ContentMode::fit, panel);
        check->setTemplateTint(style::color(color));
        check->setFixedSize(sign_up_view::kRuleIconSize, sign_up_view::kRuleIconSize);
        row->addWidget(check, 0, Qt::AlignVCenter);
        auto* text = new Text(rawValue(rule), panel);
        text->setObjectName(QStringLiteral("rule%1").arg(int(rule)));
        text->setFont(style::font("MatterSQTrial-Regular", 13));
        text->setLineSpacing(12);
        style::setTextColor(*text, color);
        row->addWidget(text, 0, Qt::AlignVCenter);
        row->addStretch();
        column->addLayout(row);
    }
    parent->layout()->addWidget(panel);
}

// ---- steps and typing ----------------------------------------------------------------------

void SignUpView::setViewType(SignUpTypeView type) {
    const bool changed = !(type == viewType_);
    viewType_ = std::move(type);
    if (changed) focusSoon();
}

void SignUpView::toPasswordStep() {
    nextButtonEnabled_ = false;
    segmentProgress_ = 45;
    setQuery("");
    setViewType({sign_up_view::Kind::password, {}});
    render();
}

void SignUpView::queryChanged() {
    bool enabled = false;
    switch (viewType_.kind) {
    case sign_up_view::Kind::firstName:
        enabled = signin::characters(query()).size() >= sign_up_view::kMinimumNameLength;
        segmentProgress_ = enabled ? 45 : 0;
        if (enabled) viewModel_->firstName.send(query().toStdString());
        break;
    case sign_up_view::Kind::lastName:
        enabled = signin::characters(query()).size() >= sign_up_view::kMinimumNameLength;
        segmentProgress_ = enabled ? 99 : 45;
        if (enabled) viewModel_->lastName.send(query().toStdString());
        break;
    case sign_up_view::Kind::email:
        enabled = isValidEmail(query().toStdString());
        segmentProgress_ = enabled ? 100 : 45;
        if (enabled) viewModel_->email.send(query().toStdString());
        break;
    case sign_up_view::Kind::password: {
        QString stripped = query();
        stripped.remove(QChar(' '));
        setQuery(stripped);
        viewModel_->password.send(stripped.toStdString());
        enabled = true;
        for (auto rule : allCases()) enabled = enabled && passes(rule, stripped);
        segmentProgress_ = enabled ? 100 : 45;
        break;
    }
    }
    nextButtonEnabled_ = enabled;
    nextTitleButton_ = enabled ? LocalizedStrings::signupButton() : QString();
    viewModel_->errorMessage.send(std::nullopt);
    render();
}

// ---- actions ------------------------------------------------------------------------------

void SignUpView::nextClicked() {
    if (!nextButtonEnabled_ || loading()) return;
    const bool pw = passwordMode();
    switch (viewType_.kind) {
    case sign_up_view::Kind::firstName:
        signin::recordSource(sign_up_view::Command::auth_next_button_clicked,
                             pw ? sign_up_view::MDValues::ac_pw_enter_first_name : sign_up_view::MDValues::ac_ml_enter_first_name);
        setViewType({sign_up_view::Kind::lastName, {}});
        segmentProgress_ = 0;
        setQuery("");
        break;
    case sign_up_view::Kind::lastName:
        signin::recordSource(sign_up_view::Command::auth_next_button_clicked,
                             pw ? sign_up_view::MDValues::ac_pw_enter_last_name : sign_up_view::MDValues::ac_ml_enter_last_name);
        setViewType(SignUpTypeView::email(QString::fromStdString(viewModel_->firstName.value())));
        segmentProgress_ = 0;
        setQuery("");
        break;
    case sign_up_view::Kind::email:
        if (pw) {
            signin::recordSource(sign_up_view::Command::auth_next_button_clicked, sign_up_view::MDValues::ac_pw_enter_email);
            toPasswordStep();
        } else if (sign_up_view::isSignup(viewModel_->state.value(), sign_up_view::Step::loginLink)) {
            signin::recordSource(sign_up_view::Command::auth_next_button_clicked, sign_up_view::MDValues::ac_ml_enter_email);
            viewModel_->continueAuthenticating();
        }
        return;
    case sign_up_view::Kind::password:
        signin::recordSource(sign_up_view::Command::auth_next_button_clicked, sign_up_view::MDValues::ac_pw_enter_pw);
        viewModel_->continueAuthenticating();
        return;
    }
    render();
}

void SignUpView::backClicked() {
    if (!previousButtonEnabled_) return;
    const bool pw = passwordMode();
    switch (viewType_.kind) {
    case sign_up_view::Kind::firstName:
        signin::recordSource(sign_up_view::Command::auth_back_button_clicked,
                             pw ? sign_up_view::MDValues::ac_pw_enter_first_name : sign_up_view::MDValues::ac_ml_enter_first_name);
        if (loginHandlerType_.set) loginHandlerType_.set(LoginTypeScreen::registerLogin);
        viewModel_->setState(sign_up_view::State{sign_up_view::State::Signup{sign_up_view::Step::common}});
        return;
    case sign_up_view::Kind::lastName:
        signin::recordSource(sign_up_view::Command::auth_back_button_clicked,
                             pw ? sign_up_view::MDValues::ac_pw_enter_last_name : sign_up_view::MDValues::ac_ml_enter_last_name);
        segmentProgress_ = 100;
        setViewType({sign_up_view::Kind::firstName, {}});
        setQuery(QString::fromStdString(viewModel_->firstName.value()));
        break;
    case sign_up_view::Kind::email:
        if (pw) {
            signin::recordSource(sign_up_view::Command::auth_back_button_clicked, sign_up_view::MDValues::ac_pw_enter_email);
        } else if (sign_up_view::isSignup(viewModel_->state.value(), sign_up_view::Step::loginLink)) {
            signin::recordSource(sign_up_view::Command::auth_back_button_clicked, sign_up_view::MDValues::ac_ml_enter_email);
        }
        segmentProgress_ = 100;
        setViewType({sign_up_view::Kind::lastName, {}});
        setQuery(QString::fromStdString(viewModel_->lastName.value()));
        break;
    case sign_up_view::Kind::password:
        signin::recordSource(sign_up_view::Command::auth_back_button_clicked, sign_up_view::MDValues::ac_pw_enter_pw);
        segmentProgress_ = 100;
        setViewType(SignUpTypeView::email(QString::fromStdString(viewModel_->firstName.value())));
        setQuery(QString::fromStdString(viewModel_->email.value()));
        break;
    }
    render();
}

void SignUpView::eyeClicked() {
    QPointer<SignUpView> self(this);
    Activity::animateOnMain([self] {
        if (!self) return;
        self->showPassword_ = !self->showPassword_;
        self->render();
        Telemetry::recordV2(sign_up_view::Command::auth_password_visibility_changed,
                            {{sign_up_view::MDKeys::visibility, self->showPassword_ ? sign_up_view::MDValues::on : sign_up_view::MDValues::off},
                             {sign_up_view::MDKeys::source, sign_up_view::MDValues::create_account}});
    });
}

AccountRow* makeAlreadyHaveAccount(std::shared_ptr<AuthenticationViewModel> viewModel,
                                   Binding<LoginTypeScreen> loginHandlerType, std::function<void()> clearQuery) {
    auto* row = new AccountRow(LocalizedStrings::alreadyHaveAnAccount(), LocalizedStrings::login(),
                               [viewModel, loginHandlerType, clearQuery] {
                                   if (loginHandlerType.set) loginHandlerType.set(LoginTypeScreen::loginMode);
                                   viewModel->setState(sign_up_view::State{sign_up_view::State::Signin{sign_up_view::Step::common}});
                                   if (clearQuery) clearQuery();
                                   signin::recordSource(sign_up_view::Command::auth_log_in_clicked, sign_up_view::MDValues::during_account_creation);
                               });
    row->setObjectName("alreadyHaveAccount");
    return row;
}

void SignUpView::appeared() {
    if (viewType_.kind == sign_up_view::Kind::email && viewModel_->errorMessage.value()) toPasswordStep();
}

} // namespace velmora::app
