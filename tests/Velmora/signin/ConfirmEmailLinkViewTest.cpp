// "Check your inbox": texts by kind of mail, resending with its loading
// state, and the usage events of close and resend.
#include "SigninTestSupport.h"

#include <QTextDocument>

#include "Velmora/signin/ConfirmEmailLinkView.h"
#include "Velmora/ui/controls/VmButton.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;

namespace {

using Screen = ConfirmEmailLinkView::ScreenType;

class ConfirmEmailLinkViewTest : public SigninViewTest {
protected:
    std::shared_ptr<AuthenticationViewModel> model;
    std::unique_ptr<ConfirmEmailLinkView> view;

    void open(FlowState state, Screen screen, bool isSignIn, const std::string& email = "ada@velmora.app") {
        model = AuthenticationViewModel::make(state);
        model->email.send(email);
        view = std::make_unique<ConfirmEmailLinkView>(model, screen, isSignIn);
        view->resize(700, 520);
        ASSERT_TRUE(showAndWait(*view));
        drainMainQueue();
    }
    QString plainMessage() const {
        QTextDocument document;
        document.setHtml(view->messageLabel()->text());
        return document.toPlainText();
    }
    bool loadingIs(std::size_t index) const { return model->loadingState.value().value().index() == index; }
};

FlowState sent(bool signin) { return FlowState{FlowState::LoginLinkSent{"ada@velmora.app", signin}}; }
FlowState verify(bool signin) { return FlowState{FlowState::VerifyEmail{"ada@velmora.app", "auth0|u1", signin}}; }
FlowState resetDone() { return FlowState{FlowState::ForgotPasswordSuccess{"ada@velmora.app"}}; }

} // namespace

TEST_F(ConfirmEmailLinkViewTest, TitleAndMessageByKindOfMail) {
    struct Case {
        Screen screen;
        QString title;
        QString ending;
        const char* gallery;
    };
    const std::vector<Case> cases = {
        {Screen::loginLink, "Login Link",
         " with your login link. If you don’t see this after a few minutes, please check your spam folder.",
         "confirm-email-link-view-login-link"},
        {Screen::verifyEmail, "Verify Email",
         " verify your email. If you don’t see this after a few minutes, please check your spam folder.",
         "confirm-email-link-view-verify-email"},
        {Screen::resetPassword, "Reset password",
         " with password reset instructions. If you don’t see this after a few minutes, please check your spam folder.",
         "confirm-email-link-view-reset-password"},
    };
    for (const auto& c : cases) {
        open(sent(true), c.screen, true);
        ASSERT_NE(view->titleLabel(), nullptr);
        EXPECT_EQ(view->titleLabel()->text(), c.title);
        EXPECT_EQ(plainMessage(), "We’ve sent an email to ada@velmora.app" + c.ending);
        EXPECT_TRUE(view->messageLabel()->text().contains(style::color("links").name() + "\">ada@velmora.app<"));
        EXPECT_EQ(view->messageLabel()->width(), 400);
        snapshot(*view, c.gallery);
    }
    // The address is shown as text, never as markup.
    open(sent(true), Screen::loginLink, true, "<b>x</b>@velmora.app");
    EXPECT_EQ(plainMessage().mid(23, 21), "<b>x</b>@velmora.app ");
}

TEST_F(ConfirmEmailLinkViewTest, CloseAndResendRecordTheirSourcesByKindAndFlow) {
    struct Case {
        FlowState state;
        Screen screen;
        bool isSignIn;
        const char* password;
        std::optional<MDValues> resend; // nullopt: nothing recorded
        MDValues close;
    };
    const std::vector<Case> cases = {
        {sent(true), Screen::loginLink, true, "", MDValues::login_ml_check_inbox, MDValues::login_ml_check_inbox},
        {sent(false), Screen::loginLink, false, "", MDValues::ac_ml_check_inbox, MDValues::ac_ml_check_inbox},
        {sent(false), Screen::loginLink, false, "Secret-1!", std::nullopt, MDValues::unknown},
        {verify(true), Screen::verifyEmail, true, "", MDValues::ac_pw_check_inbox, MDValues::unknown},
        {verify(false), Screen::verifyEmail, false, "", MDValues::ac_pw_check_inbox, MDValues::ac_pw_check_inbox},
        {verify(false), Screen::verifyEmail, false, "Secret-1!", MDValues::ac_pw_check_inbox, MDValues::unknown},
        {resetDone(), Screen::resetPassword, false, "", MDValues::pw_reset_password_check_inbox,
         MDValues::pw_reset_password_check_inbox},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        events.clear();
        open(c.state, c.screen, c.isSignIn);
        model->password.send(c.password);
        click(*view, "resend");
        const auto resent = recorded(Command::auth_email_resent);
        if (c.resend) {
            EXPECT_EQ(resent, std::vector{source(*c.resend)}) << i;
        } else {
            EXPECT_TRUE(resent.empty()) << i;
        }
        ASSERT_TRUE(drainMainQueue([&] { return model->loadingState.value().finishedLoading(); })) << i;
        click(*view, "close");
        EXPECT_EQ(recorded(Command::auth_cross_button_clicked), std::vector{source(c.close)}) << i;
        EXPECT_TRUE(model->state.value() == signinState(AuthStep::common)) << i;
    }
}

TEST_F(ConfirmEmailLinkViewTest, ResendingALinkStaysLoadingForTwoSecondsAndIgnoresClicksMeanwhile) {
    app::signin::setTimeScaleForTesting(0.1); // two seconds become 0.2
    open(sent(true), Screen::loginLink, true);
    click(*view, "resend");
    EXPECT_TRUE(loadingIs(2)); // loading
    ASSERT_TRUE(env.idpServer.waitForRequests(1));
    click(*view, "resend"); // ignored while loading
    wait(0.1);
    EXPECT_TRUE(loadingIs(2));
    ASSERT_TRUE(drainMainQueue([&] { return model->loadingState.value().is<AuthLoading::Success>(); }));
    EXPECT_EQ(env.idpServer.requests("/passwordless/start").size(), 1u);
    EXPECT_EQ(recorded(Command::auth_email_resent).size(), 1u);

    // Every click after the end sends again.
    click(*view, "resend");
    ASSERT_TRUE(drainMainQueue([&] { return model->loadingState.value().is<AuthLoading::Success>(); }));
    EXPECT_EQ(env.idpServer.requests("/passwordless/start").size(), 2u);
}

TEST_F(ConfirmEmailLinkViewTest, FailedResendsEndInAnError) {
    env.idp.failNext("/passwordless/start", FakeBackend::Reply::json(500, R"({"error":"server_error"})"));
    open(sent(false), Screen::loginLink, false);
    click(*view, "resend");
    ASSERT_TRUE(drainMainQueue([&] { return model->loadingState.value().is<AuthLoading::Error>(); }));

    // A state without the mail's data fails at once.
    open(signinState(AuthStep::common), Screen::verifyEmail, false);
    click(*view, "resend");
    ASSERT_TRUE(drainMainQueue([&] { return model->loadingState.value().is<AuthLoading::Error>(); }));
    const AuthLoading state = model->loadingState.value();
    const auto* error = state.get<AuthLoading::Error>();
    ASSERT_TRUE(error && error->error);
    EXPECT_EQ(*error->error, AccountError(VelmoraError::invalidData()));

    // A reset for an address the model refuses starts nothing and leaves no spinner.
    open(resetDone(), Screen::resetPassword, false, "not an address");
    click(*view, "resend");
    EXPECT_TRUE(model->loadingState.value().is<AuthLoading::Error>());
    EXPECT_EQ(env.idpServer.requests("/dbconnections/change_password").size(), 0u);
}

TEST_F(ConfirmEmailLinkViewTest, ResetResendsMakeOneModelAndUseTheCurrentAddress) {
    open(resetDone(), Screen::resetPassword, false);
    EXPECT_EQ(view->forgotPasswordViewModel(), nullptr);
    click(*view, "resend");
    auto first = view->forgotPasswordViewModel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->email.value(), "ada@velmora.app");
    ASSERT_TRUE(drainMainQueue([&] { return model->loadingState.value().is<AuthLoading::Success>(); }));
    model->email.send("ada.l@velmora.app");
    click(*view, "resend");
    EXPECT_EQ(view->forgotPasswordViewModel(), first);
    EXPECT_EQ(first->email.value(), "ada.l@velmora.app");
    ASSERT_TRUE(env.idpServer.waitForRequests(2));
    const auto requests = env.idpServer.requests("/dbconnections/change_password");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].body.contains("ada.l@velmora.app"));
}
