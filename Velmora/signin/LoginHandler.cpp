#include "Velmora/signin/LoginHandler.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "Velmora/app/LinkBuilder.h"
#include "Velmora/signin/ConfirmEmailLinkView.h"
#include "Velmora/signin/SignInView.h"
#include "Velmora/signin/SignUpView.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/CenteredContent.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace login_handler {
namespace {

using Command = telemetry::Command;
using MDValues = telemetry::MDValues;
using State = AuthenticationViewModel::State;
using Step = State::Step;
using Screen = ConfirmEmailLinkView::ScreenType;

constexpr int kCloseSize = 12;
constexpr int kClosePadding = 12;
constexpr int kPageSpacing = 40;
constexpr int kPageTopPadding = 40;
constexpr int kIconSize = 22;
constexpr double kTitleSize = 64;
constexpr QSizeF kPillSize{190, 40};
constexpr int kPillSpacing = 8;
constexpr int kAccountRowHeight = 24;
constexpr int kAccountRowTopPadding = 10;
constexpr int kNoticeWidth = 300;
constexpr int kNoticeMaxHeight = 100;
constexpr int kNoticeBottomPadding = 32;
constexpr int kNoticeSpacing = 4;
constexpr double kNoticeFontSize = 13;

QLabel* noticeText(const QString& text, const char* color, QWidget* parent) {
    auto* label = new Text(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font("MatterSQTrial-Regular", kNoticeFontSize));
    label->setLineSpacing(12);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    style::setTextColor(*label, color);
    return label;
}

// "lead link punctuation" on one line; the link opens a legal page.
QWidget* noticeLine(const QString& lead, const char* leadColor, const QString& link, const char* linkName,
                    const QString& punctuation, std::function<void()> open, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kNoticeSpacing);
    row->addWidget(noticeText(lead, leadColor, line));
    auto* tail = new QHBoxLayout;
    tail->setSpacing(0);
    auto* button = new VmButton(noticeText(link, "dark-headings", nullptr), nullptr, std::move(open), std::nullopt,
                                std::nullopt, line);
    button->setObjectName(linkName);
    button->setAccessibleName(link);
    tail->addWidget(button);
    tail->addWidget(noticeText(punctuation, "dark-body", line));
    row->addLayout(tail);
    return line;
}

} // namespace
} // namespace login_handler

// ---- the choice page --------------------------------------------------------------------

Login::Login(std::shared_ptr<AuthenticationViewModel> viewModel, Binding<TypeScreen> type, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), type_(std::move(type)) {
    setObjectName("login");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* upper = new QWidget(this);
    auto* column = new QVBoxLayout(upper);
    column->setContentsMargins(0, login_handler::kPageTopPadding, 0, 0);
    column->setSpacing(login_handler::kPageSpacing);
    auto* icon = new ImageView(style::image("suggested_meta_icon"), ImageView::ContentMode::fit, upper);
    icon->setTemplateTint(style::color("links"));
    icon->setFixedSize(login_handler::kIconSize, login_handler::kIconSize);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    title_ = new QLabel(upper);
    title_->setObjectName("title");
    title_->setFont(style::font("MatterSQTrial-Regular", login_handler::kTitleSize));
    style::setTextColor(*title_, "dark-headings");
    column->addWidget(title_, 0, Qt::AlignHCenter);
    buttons_ = new QWidget(upper);
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(login_handler::kPillSpacing);
    column->addWidget(buttons_, 0, Qt::AlignHCenter);
    accountHolder_ = new QWidget(upper);
    accountHolder_->setFixedHeight(login_handler::kAccountRowHeight + login_handler::kAccountRowTopPadding);
    auto* accountLayout = new QHBoxLayout(accountHolder_);
    accountLayout->setContentsMargins(0, login_handler::kAccountRowTopPadding, 0, 0);
    column->addWidget(accountHolder_, 0, Qt::AlignHCenter);
    grid->addWidget(upper, 0, 0, Qt::AlignCenter);

    auto* lower = new QWidget(this);
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, login_handler::kNoticeBottomPadding);
    lowerColumn->setSpacing(login_handler::kNoticeSpacing);
    // 300 wide as drawn in the application's face; the bundled stand-in face runs wider, so a line may take more.
    lower->setMinimumWidth(login_handler::kNoticeWidth);
    lower->setMaximumHeight(login_handler::kNoticeMaxHeight + login_handler::kNoticeBottomPadding);
    lowerColumn->addWidget(login_handler::noticeLine(LocalizedStrings::bySigningInYouAgree(), "cloud-burst",
                                      LocalizedStrings::termsConditions(), "terms", ",",
                                      [] { LinkBuilder::openTermsPage(login_handler::MDValues::onboarding); }, lower),
                           0, Qt::AlignHCenter);
    lowerColumn->addWidget(login_handler::noticeLine(LocalizedStrings::andAcknowledgeOur(), "dark-body",
                                      LocalizedStrings::privacyPolicy(), "privacy", ".",
                                      [] { LinkBuilder::openPrivacyPage(login_handler::MDValues::onboarding); }, lower),
                           0, Qt::AlignHCenter);
    grid->addWidget(lower, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
    render();
}

void Login::render() {
    const TypeScreen type = type_.get ? type_.get() : TypeScreen::registerLogin;
    if (shown_ == type) return;
    shown_ = type;
    QString title;
    QString first;
    QString second;
    switch (type) {
    case TypeScreen::registerLogin:
        title = LocalizedStrings::diveRightIn();
        first = LocalizedStrings::createAccountBtn();
        second = LocalizedStrings::login();
        break;
    case TypeScreen::loginMode:
        title = LocalizedStrings::loginToVelmora();
        first = LocalizedStrings::loginWithLoginLink();
        second = LocalizedStrings::usePassword();
        break;
    case TypeScreen::registerMode:
        title = LocalizedStrings::createAnAccount();
        first = LocalizedStrings::createWithLoginLink();
        second = LocalizedStrings::createWithPassword();
        break;
    }
    title_->setText(title);
    for (QWidget* old : {static_cast<QWidget*>(first_), static_cast<QWidget*>(second_), static_cast<QWidget*>(accountRow_)}) {
        if (!old) continue;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater(); // may be the button being clicked
    }
    first_ = new VmPillButton(std::nullopt, first, login_handler::kPillSize, [this] { firstClicked(); }, VmPillButtonStyle::Primary{true},
                              buttons_);
    first_->setObjectName("firstButton");
    second_ = new VmPillButton(std::nullopt, second, login_handler::kPillSize, [this] { secondClicked(); },
                               VmPillButtonStyle::Secondary{true}, buttons_);
    second_->setObjectName("secondButton");
    buttons_->layout()->addWidget(first_);
    buttons_->layout()->addWidget(second_);
    accountRow_ = nullptr;
    if (type == TypeScreen::loginMode) accountRow_ = makeDontHaveAccount(viewModel_, type_, {});
    if (type == TypeScreen::registerMode) accountRow_ = makeAlreadyHaveAccount(viewModel_, type_, {});
    if (accountRow_) {
        accountRow_->setParent(accountHolder_);
        accountHolder_->layout()->addWidget(accountRow_);
    }
}

void Login::firstClicked() {
    const auto model = viewModel_;
    const auto type = type_;
    Activity::animateOnMain([model, type] {
        switch (type.get()) {
        case TypeScreen::registerLogin:
            type.set(TypeScreen::registerMode);
            signin::recordSource(login_handler::Command::auth_create_account_clicked, login_handler::MDValues::landing);
            break;
        case TypeScreen::loginMode:
            model->setState(login_handler::State{login_handler::State::Signin{login_handler::Step::loginLink}});
            signin::recordSource(login_handler::Command::auth_with_magic_link_clicked, login_handler::MDValues::login);
            break;
        case TypeScreen::registerMode:
            model->setState(login_handler::State{login_handler::State::Signup{login_handler::Step::loginLink}});
            signin::recordSource(login_handler::Command::auth_with_magic_link_clicked, login_handler::MDValues::create_account);
            break;
        }
    });
}

void Login::secondClicked() {
    const auto model = viewModel_;
    const auto type = type_;
    Activity::animateOnMain([model, type] {
        switch (type.get()) {
        case TypeScreen::registerLogin:
            type.set(TypeScreen::loginMode);
            signin::recordSource(login_handler::Command::auth_log_in_clicked, login_handler::MDValues::landing);
            break;
        case TypeScreen::loginMode:
            model->setState(login_handler::State{login_handler::State::Signin{login_handler::Step::password}});
            signin::recordSource(login_handler::Command::auth_with_password_clicked, login_handler::MDValues::login);
            break;
        case TypeScreen::registerMode:
            model->setState(login_handler::State{login_handler::State::Signup{login_handler::Step::password}});
            signin::recordSource(login_handler::Command::auth_with_password_clicked, login_handler::MDValues::create_account);
            break;
        }
    });
}

// ---- the host --------------------------------------------------------------------------------

LoginHandler::LoginHandler(std::shared_ptr<AuthenticationViewModel> viewModel, LoginTypeScreen type, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), type_(type) {
    setObjectName("loginHandler");
    close_ = new CloseBarButton(true, this);
    close_->setObjectName("closeBar");
    close_->setFixedSize(login_handler::kCloseSize, login_handler::kCloseSize);
    close_->move(login_handler::kClosePadding, login_handler::kClosePadding);
    show(viewModel_->state.value());
    viewModel_->state.sink(DispatchQueue::main(), [this](const login_handler::State& state) { show(state); }).store(subs_);
}

Binding<LoginTypeScreen> LoginHandler::typeBinding() {
    QPointer<LoginHandler> self(this);
    return {[self] { return self ? self->type_ : LoginTypeScreen::registerLogin; },
            [self](LoginTypeScreen type) {
                if (!self) return;
                self->type_ = type;
                if (auto* login = dynamic_cast<Login*>(self->screen_)) login->render();
            }};
}

void LoginHandler::show(const login_handler::State& state) {
    QString key;
    std::function<QWidget*()> make;
    if (const auto* s = state.get<login_handler::State::Signin>()) {
        if (s->step == login_handler::Step::common) {
            key = "login";
        } else {
            key = "signIn";
            make = [this] { return new SignInView(viewModel_, typeBinding()); };
        }
    } else if (const auto* s = state.get<login_handler::State::Signup>()) {
        if (s->step == login_handler::Step::common) {
            key = "login";
        } else {
            key = "signUp";
            make = [this] { return new SignUpView(viewModel_, typeBinding()); };
        }
    } else if (state.is<login_handler::State::ForgotPasswordSuccess>()) {
        key = "confirm:reset";
        make = [this] { return new ConfirmEmailLinkView(viewModel_, login_handler::Screen::resetPassword, false); };
    } else if (const auto* v = state.get<login_handler::State::VerifyEmail>()) {
        const bool signin = v->signin;
        key = QString("confirm:verify:") + (signin ? "1" : "0");
        make = [this, signin] { return new ConfirmEmailLinkView(viewModel_, login_handler::Screen::verifyEmail, signin); };
    } else if (const auto* l = state.get<login_handler::State::LoginLinkSent>()) {
        const bool signin = l->signin;
        key = QString("confirm:link:") + (signin ? "1" : "0");
        make = [this, signin] { return new ConfirmEmailLinkView(viewModel_, login_handler::Screen::loginLink, signin); };
    }
    if (key == "login") make = [this] { return new Login(viewModel_, typeBinding()); };
    if (key == shownKey_ && (screen_ || key.isEmpty())) {
        if (auto* login = dynamic_cast<Login*>(screen_)) login->render();
        return;
    }
    shownKey_ = key;
    if (screen_) {
        screen_->hide();
        screen_->setParent(nullptr);
        screen_->deleteLater();
        screen_ = nullptr;
    }
    if (make) {
        screen_ = make();
        screen_->setParent(this);
        screen_->setGeometry(rect());
        screen_->show();
    }
    close_->raise();
}

void LoginHandler::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), style::color("neutral-50"));
}

void LoginHandler::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (screen_) screen_->setGeometry(rect());
}

} // namespace velmora::app
