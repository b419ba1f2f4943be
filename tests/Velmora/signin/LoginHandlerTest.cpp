// The sign-in flow's host: which screen each state shows, the choice page's
// variants and buttons, and the legal links.
#include "SigninTestSupport.h"

#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/app/LinkBuilder.h"
#include "Velmora/signin/ConfirmEmailLinkView.h"
#include "Velmora/signin/LoginHandler.h"
#include "Velmora/signin/SignInView.h"
#include "Velmora/signin/SignUpView.h"
#include "Velmora/ui/controls/CenteredContent.h"
#include "Velmora/ui/controls/VmPillButton.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;

namespace {

using Screen = ConfirmEmailLinkView::ScreenType;

class LoginHandlerTest : public SigninViewTest {
protected:
    std::shared_ptr<AuthenticationViewModel> model;
    std::unique_ptr<LoginHandler> host;

    void open(FlowState state, LoginTypeScreen type = LoginTypeScreen::registerLogin) {
        host.reset();
        model = AuthenticationViewModel::make(state);
        host = std::make_unique<LoginHandler>(model, type);
        host->resize(1250, 760);
        ASSERT_TRUE(showAndWait(*host));
        drainMainQueue();
    }
    Login* login() const { return dynamic_cast<Login*>(host->screen()); }
    QString pill(VmPillButton* button) const { return button ? button->labelView()->text() : QString(); }
};

} // namespace

TEST_F(LoginHandlerTest, EveryStateShowsItsScreen) {
    enum class Shown { login, signIn, signUp, confirm, nothing };
    struct Case {
        FlowState state;
        Shown shown;
        std::optional<Screen> screen = std::nullopt;
        bool isSignIn = false;
    };
    const std::vector<Case> cases = {
        {signinState(AuthStep::common), Shown::login},
        {signupState(AuthStep::common), Shown::login},
        {signinState(AuthStep::password), Shown::signIn},
        {signinState(AuthStep::loginLink), Shown::signIn},
        {signupState(AuthStep::password), Shown::signUp},
        {signupState(AuthStep::loginLink), Shown::signUp},
        {FlowState{FlowState::ForgotPasswordSuccess{"a@velmora.app"}}, Shown::confirm, Screen::resetPassword, false},
        {FlowState{FlowState::VerifyEmail{"a@velmora.app", "u1", true}}, Shown::confirm, Screen::verifyEmail, true},
        {FlowState{FlowState::VerifyEmail{"b@velmora.app", "u2", false}}, Shown::confirm, Screen::verifyEmail, false},
        {FlowState{FlowState::LoginLinkSent{"a@velmora.app", true}}, Shown::confirm, Screen::loginLink, true},
        {FlowState{FlowState::LoginLinkSent{"b@velmora.app", false}}, Shown::confirm, Screen::loginLink, false},
        {FlowState{FlowState::Landing{}}, Shown::nothing},
        {FlowState{FlowState::ForgotPassword{}}, Shown::nothing},
        {FlowState{FlowState::LoginLinkError{}}, Shown::nothing},
        {FlowState{FlowState::EmailVerificationError{}}, Shown::nothing},
        {FlowState{FlowState::VerifyName{}}, Shown::nothing},
    };
    // One host that follows the model, and a new host for each state: both show the same.
    // (The model takes two mails of one address as one state, whatever their flags: the addresses differ.)
    open(signinState(AuthStep::common));
    auto follower = host.get();
    auto followed = model;
    std::unique_ptr<LoginHandler> keep = std::move(host);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        followed->setState(c.state);
        drainMainQueue();
        open(c.state);
        for (LoginHandler* h : {follower, host.get()}) {
            QWidget* screen = h->screen();
            EXPECT_TRUE(h->closeButton()->isVisible()) << i;
            switch (c.shown) {
            case Shown::login: EXPECT_NE(dynamic_cast<Login*>(screen), nullptr) << i; break;
            case Shown::signIn: EXPECT_NE(dynamic_cast<SignInView*>(screen), nullptr) << i; break;
            case Shown::signUp: EXPECT_NE(dynamic_cast<SignUpView*>(screen), nullptr) << i; break;
            case Shown::nothing: EXPECT_EQ(screen, nullptr) << i; break;
            case Shown::confirm: {
                auto* confirm = dynamic_cast<ConfirmEmailLinkView*>(screen);
                ASSERT_NE(confirm, nullptr) << i;
                EXPECT_EQ(confirm->screen(), *c.screen) << i;
                EXPECT_EQ(confirm->isSignIn(), c.isSignIn) << i;
                break;
            }
            }
        }
    }
    open(FlowState{FlowState::VerifyName{}});
    snapshot(*host, "login-handler-no-screen");
}

TEST_F(LoginHandlerTest, ChoicePageVariantsAndTheirButtons) {
    open(signinState(AuthStep::common));
    ASSERT_NE(login(), nullptr);
    EXPECT_EQ(login()->titleLabel()->text(), "Dive Right In");
    EXPECT_EQ(login()->titleLabel()->font().pixelSize(), 64);
    EXPECT_EQ(pill(login()->firstButton()), "Create Account");
    EXPECT_EQ(pill(login()->secondButton()), "Log in");
    EXPECT_EQ(login()->firstButton()->size(), QSize(190, 40));
    EXPECT_EQ(login()->accountRow(), nullptr);
    snapshot(*host, "login-handler-dive-right-in");

    click(*host, "firstButton");
    EXPECT_EQ(host->type(), LoginTypeScreen::registerMode);
    EXPECT_EQ(login()->titleLabel()->text(), "Create An Account");
    EXPECT_EQ(pill(login()->firstButton()), "Create with Login Link");
    EXPECT_EQ(pill(login()->secondButton()), "Create with Password");
    ASSERT_NE(login()->accountRow(), nullptr);
    EXPECT_EQ(login()->accountRow()->objectName(), "alreadyHaveAccount");
    EXPECT_TRUE(model->state.value() == signinState(AuthStep::common)); // only the variant changed
    snapshot(*host, "login-handler-create-an-account");

    click(*host, "accountLink"); // Already have an account? Log in
    EXPECT_EQ(host->type(), LoginTypeScreen::loginMode);
    EXPECT_EQ(login()->titleLabel()->text(), "Log in to Velmora");
    EXPECT_EQ(pill(login()->firstButton()), "Log in with Login Link");
    EXPECT_EQ(pill(login()->secondButton()), "Log in with Password");
    EXPECT_EQ(login()->accountRow()->objectName(), "dontHaveAccount");

    click(*host, "secondButton");
    EXPECT_TRUE(model->state.value() == signinState(AuthStep::password));
    EXPECT_NE(dynamic_cast<SignInView*>(host->screen()), nullptr);
    EXPECT_EQ(recorded(Command::auth_create_account_clicked), std::vector{source(MDValues::landing)});
    EXPECT_EQ(recorded(Command::auth_log_in_clicked), std::vector{source(MDValues::during_account_creation)});
    EXPECT_EQ(recorded(Command::auth_with_password_clicked), std::vector{source(MDValues::login)});
    snapshot(*host, "login-handler-sign-in-form");
}

TEST_F(LoginHandlerTest, ButtonsOfTheDeeperPagesSetFormStates) {
    struct Case {
        LoginTypeScreen type;
        const char* button;
        FlowState state;
        Command command;
        MDValues source;
    };
    const std::vector<Case> cases = {
        {LoginTypeScreen::loginMode, "firstButton", signinState(AuthStep::loginLink), Command::auth_with_magic_link_clicked,
         MDValues::login},
        {LoginTypeScreen::loginMode, "secondButton", signinState(AuthStep::password), Command::auth_with_password_clicked,
         MDValues::login},
        {LoginTypeScreen::registerMode, "firstButton", signupState(AuthStep::loginLink),
         Command::auth_with_magic_link_clicked, MDValues::create_account},
        {LoginTypeScreen::registerMode, "secondButton", signupState(AuthStep::password),
         Command::auth_with_password_clicked, MDValues::create_account},
        {LoginTypeScreen::registerLogin, "secondButton", signupState(AuthStep::common), Command::auth_log_in_clicked,
         MDValues::landing},
    };
    for (const auto& c : cases) {
        events.clear();
        open(signupState(AuthStep::common), c.type);
        click(*host, c.button);
        EXPECT_TRUE(model->state.value() == c.state) << c.button;
        EXPECT_EQ(recorded(c.command), std::vector{source(c.source)}) << c.button;
    }
}

TEST_F(LoginHandlerTest, ReturningToTheChoicePageShowsTheLastVariant) {
    open(signinState(AuthStep::common));
    click(*host, "firstButton"); // registerMode
    model->setState(FlowState{FlowState::LoginLinkSent{"a@velmora.app", false}});
    drainMainQueue();
    ASSERT_NE(dynamic_cast<ConfirmEmailLinkView*>(host->screen()), nullptr);
    click(*host, "close");
    ASSERT_NE(login(), nullptr);
    EXPECT_EQ(login()->titleLabel()->text(), "Create An Account");
    EXPECT_EQ(recorded(Command::auth_cross_button_clicked), std::vector{source(MDValues::ac_ml_check_inbox)});
}

TEST_F(LoginHandlerTest, LegalLinksRecordAndOpenThePages) {
    auto workspace = platform::sim::SimulatedWorkspace::install();
    open(signinState(AuthStep::common));
    click(*host, "terms");
    click(*host, "privacy");
    EXPECT_EQ(recorded(Command::legal_notes_clicked),
              (std::vector<Metadata>{{{"value", "terms_and_conditions"}, {"source", "onboarding"}},
                                     {{"value", "privacy_policy"}, {"source", "onboarding"}}}));
    const auto opened = workspace->opened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].url, LinkBuilder::termsURL().toString().toStdString());
    EXPECT_EQ(opened[1].url, LinkBuilder::privacyURL().toString().toStdString());
    auto* terms = host->findChild<QWidget*>("terms");
    EXPECT_EQ(terms->cursor().shape(), Qt::PointingHandCursor);
    // The notice sits at the bottom, centred.
    const QRect notice(terms->mapTo(host.get(), QPoint(0, 0)), terms->size());
    EXPECT_GT(notice.top(), 760 - 100 - 32 - 40);
}
