// The log-in form: its steps, typing rules, actions and events, against the
// fake identity provider.
#include "SigninTestSupport.h"

#include "Velmora/signin/AuthInfoViews.h"
#include "Velmora/signin/SignInView.h"
#include "VelmoraKit/accounts/AuthRepository.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;

namespace {

class SignInViewTest : public SigninViewTest {
protected:
    LoginTypeScreen loginType = LoginTypeScreen::loginMode;
    std::shared_ptr<AuthenticationViewModel> model;
    std::unique_ptr<SignInView> view;

    void open(FlowState state) {
        model = AuthenticationViewModel::make(state);
        model->setHandlerDelayForTesting(0.0);
        view = std::make_unique<SignInView>(
            model, Binding<LoginTypeScreen>{[this] { return loginType; }, [this](LoginTypeScreen t) { loginType = t; }});
        view->resize(900, 560);
        ASSERT_TRUE(showAndWait(*view));
        drainMainQueue();
    }
    const ButtonLook& next() const { return *view->nextSlot()->look(); }
    bool finished() const { return model->loadingState.value().finishedLoading(); }
    // Where a child of the row under the field starts, from the row's leading edge.
    int leadingOf(const char* name) const {
        auto* child = view->underField()->findChild<QWidget*>(name);
        return child ? child->mapTo(view->underField(), QPoint(0, 0)).x() : -1;
    }
};

} // namespace

TEST_F(SignInViewTest, StartsAtTheEmailStepWithNothingEnabled) {
    open(signinState(AuthStep::password));
    EXPECT_EQ(view->viewType(), SignInTypeView::email);
    EXPECT_EQ(view->titleLabel()->text(), "Log in to Velmora");
    EXPECT_EQ(view->questionLabel()->text(), "What’s your email address?");
    EXPECT_EQ(view->titleLabel()->font().pixelSize(), 15);
    EXPECT_EQ(view->textField()->field()->placeholderText(), "Enter your email address");
    EXPECT_EQ(view->textField()->field()->font().pixelSize(), 40);
    EXPECT_TRUE(view->textField()->field()->hasFocus());
    EXPECT_FALSE(next().enabled);
    EXPECT_EQ(next().title, "");
    EXPECT_EQ(next().colors.text, style::color("cloud-burst"));
    EXPECT_TRUE(view->progressBar()->isVisible());
    EXPECT_EQ(view->progressBar()->segments().at(0)->percent(), 0);
    EXPECT_TRUE(view->backSlot()->isVisible());
    EXPECT_TRUE(view->backSlot()->look()->enabled);
    EXPECT_NE(view->underField()->findChild<QWidget*>("spacer"), nullptr);
    snapshot(*view, "sign-in-view-email-step");

    // A disabled next and Return do nothing.
    pressReturn(*view);
    click(*view, "next");
    EXPECT_EQ(view->viewType(), SignInTypeView::email);
    EXPECT_TRUE(recorded(Command::auth_next_button_clicked).empty());
}

TEST_F(SignInViewTest, TypingJudgesTheAddressByMode) {
    struct Case {
        AuthStep mode;
        const char* text;
        bool enabled;
        int percent;
        QString title;
    };
    const std::vector<Case> cases = {
        {AuthStep::password, "ada@velmora", false, 45, ""},
        {AuthStep::password, "ada@velmora.app", true, 100, "Password"},
        {AuthStep::loginLink, "ada@velmora.app", true, 100, "Confirm"},
        {AuthStep::loginLink, ".ada@velmora.app", false, 45, ""},
    };
    for (const auto& c : cases) {
        open(signinState(c.mode));
        type(*view, c.text);
        EXPECT_EQ(view->nextButtonEnabled(), c.enabled) << c.text;
        EXPECT_EQ(view->segmentProgress(), c.percent) << c.text;
        EXPECT_EQ(next().title, c.title) << c.text;
        EXPECT_EQ(view->progressBar()->segments().at(0)->percent(), c.percent) << c.text;
        // Only a valid address reaches the model.
        EXPECT_EQ(model->email.value(), c.enabled ? std::string(c.text) : std::string()) << c.text;
    }
}

TEST_F(SignInViewTest, PasswordStepSignsInAndShowsFailuresUntilTyping) {
    env.idp.addUser("ada@velmora.app", "Secret-1!", true);
    env.serveUser(R"({"id": "u1", "identity_emails": ["ada@velmora.app"]})");
    open(signinState(AuthStep::password));
    type(*view, "ada@velmora.app");
    pressReturn(*view); // Return with a valid address acts like next
    EXPECT_EQ(recorded(Command::auth_next_button_clicked), std::vector{source(MDValues::login_pw_enter_email)});
    EXPECT_EQ(view->viewType(), SignInTypeView::password);
    EXPECT_EQ(view->query(), "");
    EXPECT_EQ(view->questionLabel()->text(), "Enter your password");
    EXPECT_EQ(view->textField()->field()->placeholderText(), "Enter your password");
    EXPECT_EQ(view->textField()->field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view->segmentProgress(), 45);
    EXPECT_EQ(view->progressBar()->segments().at(0)->percent(), 100);
    EXPECT_EQ(view->progressBar()->segments().at(1)->percent(), 45);
    auto* info = named<AuthInfoView>(view->headerAccessory(), "authInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->emailLabel()->text(), "ada@velmora.app");
    EXPECT_TRUE(model->loadingState.value().is<AuthLoading::Idle>()); // the model was not asked

    wait(0.05); // the focus comes back after the step change
    type(*view, "x");
    EXPECT_TRUE(view->nextButtonEnabled());
    EXPECT_EQ(next().title, "Log in");
    erase(*view, 1);
    EXPECT_FALSE(view->nextButtonEnabled());
    EXPECT_EQ(next().title, "");
    snapshot(*view, "sign-in-view-password-step");

    type(*view, "wrong");
    click(*view, "next");
    ASSERT_TRUE(drainMainQueue([&] { return finished(); }));
    drainMainQueue();
    auto* error = named<AuthErrorInfoView>(view->underField(), "authError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(model->errorMessage.value()->message, "Could not sign in. Please try again.");
    EXPECT_EQ(error->messageLabel()->text().toStdString(), "Could not sign in. Please try again.");
    // The row starts at the leading edge, under the field, however often it was rebuilt.
    EXPECT_EQ(leadingOf("eye"), 0);
    EXPECT_GT(leadingOf("authError"), leadingOf("resetPassword"));
    snapshot(*view, "sign-in-view-password-error");
    EXPECT_EQ(view->textField()->field()->displayText(), QString(5, QChar(0x2022))); // bullets, not large circles
    type(*view, "!");
    EXPECT_EQ(named<AuthErrorInfoView>(view->underField(), "authError"), nullptr);

    erase(*view, 6);
    type(*view, "Secret-1!");
    pressReturn(*view);
    pressReturn(*view); // a second submission while the first runs is ignored
    ASSERT_TRUE(drainMainQueue([&] { return AuthRepository::shared().authState.value().isSignedIn(); }));
    EXPECT_EQ(recorded(Command::auth_next_button_clicked).size(), 3u);
    EXPECT_EQ(env.idpServer.requests("/oauth/token").size(), 2u);
}

TEST_F(SignInViewTest, EyeBackAndAppearWithAnError) {
    open(signinState(AuthStep::password));
    type(*view, "ada@velmora.app");
    click(*view, "next");
    type(*view, "hunter2");
    click(*view, "eye");
    EXPECT_TRUE(view->showPassword());
    EXPECT_EQ(view->textField()->field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(view->textField()->field()->text(), "hunter2");
    click(*view, "eye");
    EXPECT_EQ(view->textField()->field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(recorded(Command::auth_password_visibility_changed),
              (std::vector<Metadata>{{{"visibility", "on"}, {"source", "login"}},
                                     {{"visibility", "off"}, {"source", "login"}}}));

    click(*view, "back");
    EXPECT_EQ(view->viewType(), SignInTypeView::email);
    EXPECT_EQ(view->query(), "ada@velmora.app");
    EXPECT_EQ(view->segmentProgress(), 100);
    EXPECT_EQ(next().title, "Password");
    click(*view, "back");
    EXPECT_EQ(loginType, LoginTypeScreen::registerLogin);
    EXPECT_TRUE(model->state.value() == signinState(AuthStep::common));
    EXPECT_EQ(recorded(Command::auth_back_button_clicked),
              (std::vector{source(MDValues::login_pw_enter_pw), source(MDValues::login_pw_enter_email)}));

    // Brought back after a failed password sign-in: straight to the password step.
    auto failed = AuthenticationViewModel::make(signinState(AuthStep::password));
    failed->email.send("ada@velmora.app");
    failed->errorMessage.send(ErrorMessage("Sign In Failed", "Could not sign in. Please try again."));
    SignInView again(failed, {[] { return LoginTypeScreen::loginMode; }, {}});
    again.resize(900, 560);
    ASSERT_TRUE(showAndWait(again));
    drainMainQueue();
    EXPECT_EQ(again.viewType(), SignInTypeView::password);
}

TEST_F(SignInViewTest, LoginLinkIsRequestedFromTheEmailStep) {
    open(signinState(AuthStep::loginLink));
    type(*view, "link@velmora.app");
    click(*view, "next");
    click(*view, "next"); // ignored while the request runs
    ASSERT_TRUE(drainMainQueue([&] { return model->state.value().is<FlowState::LoginLinkSent>(); }));
    EXPECT_EQ(env.idpServer.requests("/passwordless/start").size(), 1u);
    EXPECT_EQ(recorded(Command::auth_next_button_clicked), std::vector{source(MDValues::login_ml_enter_email)});
}

TEST_F(SignInViewTest, ForgotPasswordAsksForAResetAndCountsDownAThrottle) {
    open(signinState(AuthStep::password));
    type(*view, "ada@velmora.app");
    click(*view, "next");
    click(*view, "resetPassword");
    EXPECT_EQ(view->viewType(), SignInTypeView::forgotPassword);
    ASSERT_NE(view->forgotPasswordViewModel(), nullptr);
    EXPECT_EQ(view->titleLabel()->text(), "Reset password");
    EXPECT_FALSE(view->progressBar()->isVisible());
    EXPECT_FALSE(view->backSlot()->isVisible());
    EXPECT_EQ(next().title, "Confirm");
    EXPECT_EQ(next().icon, std::optional<std::string>("check"));
    EXPECT_EQ(next().colors.background, style::color("forgot-password-disabled"));
    EXPECT_NE(view->headerAccessory()->findChild<QWidget*>("close"), nullptr);
    EXPECT_EQ(events.of(Command::auth_password_reset_clicked).size(), 1u);
    EXPECT_EQ(leadingOf("rememberPrompt"), 0);
    snapshot(*view, "sign-in-view-forgot-password");

    env.idp.failNext("/dbconnections/change_password",
                     FakeBackend::Reply::json(429, R"({"error":"too_many_requests"})"));
    view->forgotPasswordViewModel()->setTickSecondsForTesting(0.01);
    type(*view, "ada@velmora.app");
    EXPECT_EQ(next().colors.background, style::color("plum"));
    click(*view, "next");
    ASSERT_TRUE(drainMainQueue([&] { return view->forgotPasswordViewModel()->slowDownCounter() > 0; }));
    drainMainQueue();
    auto* error = named<AuthErrorInfoView>(view->underField(), "authError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->messageLabel()->text().startsWith("Please wait ")) << error->messageLabel()->text().toStdString();
    // Typing clears the sign-in model's message, not the countdown's.
    type(*view, " ");
    erase(*view, 1);
    ASSERT_TRUE(drainMainQueue([&] { return view->forgotPasswordViewModel()->slowDownCounter() == 0; }));
    drainMainQueue();
    EXPECT_EQ(named<AuthErrorInfoView>(view->underField(), "authError"), nullptr);

    click(*view, "next");
    ASSERT_TRUE(drainMainQueue([&] { return model->state.value().is<FlowState::ForgotPasswordSuccess>(); }));
    EXPECT_EQ(env.idpServer.requests("/dbconnections/change_password").size(), 2u);
    EXPECT_EQ(recorded(Command::auth_next_button_clicked).back(), source(MDValues::pw_reset_password));
}

TEST_F(SignInViewTest, LogInLinkCloseAndCreateAccount) {
    open(signinState(AuthStep::password));
    type(*view, "ada@velmora.app");
    click(*view, "next");
    click(*view, "resetPassword");
    click(*view, "logIn");
    EXPECT_EQ(view->viewType(), SignInTypeView::email);
    EXPECT_EQ(view->query(), "");
    EXPECT_EQ(recorded(Command::auth_with_password_clicked), std::vector{source(MDValues::login_reset_pw)});

    EXPECT_EQ(view->underField()->findChild<QWidget*>("resetPassword"), nullptr); // only on the password step
    type(*view, "ada@velmora.app");
    click(*view, "next");
    click(*view, "resetPassword");
    click(*view, "close");
    EXPECT_TRUE(model->state.value() == signinState(AuthStep::common));
    EXPECT_EQ(recorded(Command::auth_cross_button_clicked), std::vector{source(MDValues::pw_reset_password)});

    open(signinState(AuthStep::password));
    type(*view, "ada@velmora.app");
    click(*view, "accountLink");
    EXPECT_EQ(loginType, LoginTypeScreen::registerMode);
    EXPECT_TRUE(model->state.value() == signupState(AuthStep::common));
    EXPECT_EQ(view->query(), "");
    EXPECT_EQ(recorded(Command::auth_create_account_clicked), std::vector{source(MDValues::during_login)});
}
