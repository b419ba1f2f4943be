// The account-creation form: its four steps, the password rules, actions and
// events, against the fake identity provider and backend.
#include "SigninTestSupport.h"

#include "Velmora/signin/AuthInfoViews.h"
#include "Velmora/signin/SignUpView.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;

namespace {

using Rule = SignUpView::NewPasswordValidator;
using Kind = SignUpTypeView::Kind;

class SignUpViewTest : public SigninViewTest {
protected:
    LoginTypeScreen loginType = LoginTypeScreen::registerMode;
    std::shared_ptr<AuthenticationViewModel> model;
    std::unique_ptr<SignUpView> view;

    void open(FlowState state) {
        model = AuthenticationViewModel::make(state);
        model->setHandlerDelayForTesting(0.0);
        view = std::make_unique<SignUpView>(
            model, Binding<LoginTypeScreen>{[this] { return loginType; }, [this](LoginTypeScreen t) { loginType = t; }});
        view->resize(900, 640);
        ASSERT_TRUE(showAndWait(*view));
        drainMainQueue();
    }
    const ButtonLook& next() const { return *view->nextSlot()->look(); }
    // Through the names to the address step.
    void names() {
        type(*view, "Ada");
        click(*view, "next");
        wait(0.05);
        type(*view, "Lovelace");
        click(*view, "next");
        wait(0.05);
    }
    QColor ruleColor(Rule rule) const {
        auto* text = view->underField()->findChild<QLabel*>(QStringLiteral("rule%1").arg(int(rule)));
        return text ? text->palette().color(QPalette::WindowText) : QColor();
    }
};

} // namespace

TEST_F(SignUpViewTest, PasswordRulesCountCharactersAndTakeOnlyTheListedSymbols) {
    struct Case {
        QString password;
        std::array<bool, 5> passes; // length, upper, lower, number, symbol
    };
    const std::vector<Case> cases = {
        {"", {false, false, false, false, false}},
        {"Abcdef1!", {true, true, true, true, true}},
        {"Abcdef1~", {true, true, true, true, false}},   // a tilde is not a listed symbol
        {"Ábcdéf1.", {true, false, true, true, true}},   // accented capitals are not A-Z
        {"abcdefg é", {true, false, true, false, false}},
        {"e\u0301e\u0301e\u0301e\u0301A1!", {false, true, true, true, true}}, // 7 characters, 11 scalars
        {"ZZZZ9999", {true, true, false, true, false}},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(SignUpView::passes(SignUpView::allCases()[i], c.password), c.passes[i])
                << c.password.toStdString() << " rule " << i;
        }
    }
    for (auto rule : SignUpView::allCases()) EXPECT_EQ(SignUpView::init(SignUpView::rawValue(rule)), rule);
    EXPECT_EQ(SignUpView::rawValue(Rule::special), "1 Symbol");
    EXPECT_EQ(SignUpView::init("1 symbol"), std::nullopt);
}

TEST_F(SignUpViewTest, NamesThenAddressWithTheGreeting) {
    open(signupState(AuthStep::password));
    EXPECT_EQ(view->viewType().kind, Kind::firstName);
    EXPECT_EQ(view->titleLabel()->text(), "Create Account");
    EXPECT_EQ(view->questionLabel()->text(), "What’s your first name?");
    EXPECT_EQ(view->textField()->field()->placeholderText(), "Enter your first name");
    EXPECT_FALSE(next().enabled);
    EXPECT_EQ(next().title, "");
    EXPECT_EQ(view->progressBar()->segments().size(), 3u);
    EXPECT_EQ(view->progressBar()->segments()[0]->percent(), 0);
    EXPECT_TRUE(view->backSlot()->look()->enabled);
    snapshot(*view, "sign-up-view-first-name");

    type(*view, "A");
    EXPECT_FALSE(view->nextButtonEnabled());
    EXPECT_EQ(view->segmentProgress(), 0);
    type(*view, "d");
    EXPECT_TRUE(view->nextButtonEnabled());
    EXPECT_EQ(view->segmentProgress(), 45);
    EXPECT_EQ(next().title, "Next");
    EXPECT_EQ(model->firstName.value(), "Ad");
    click(*view, "next");
    EXPECT_EQ(view->viewType().kind, Kind::lastName);
    EXPECT_EQ(view->query(), "");
    EXPECT_EQ(view->questionLabel()->text(), "What’s your last name?");
    wait(0.05);
    type(*view, "L");
    EXPECT_FALSE(view->nextButtonEnabled()); // stricter than the model: two characters
    EXPECT_EQ(view->segmentProgress(), 45);
    type(*view, "o");
    EXPECT_EQ(view->segmentProgress(), 99);
    click(*view, "next");
    EXPECT_EQ(view->viewType(), SignUpTypeView::email("Ad"));
    EXPECT_EQ(view->questionLabel()->text(), "Welcome Ad, what’s your email address?");
    EXPECT_EQ(view->progressBar()->segments()[0]->percent(), 100);
    wait(0.05);
    type(*view, "ad@velmora");
    EXPECT_EQ(view->segmentProgress(), 45);
    type(*view, ".app");
    EXPECT_EQ(view->segmentProgress(), 100);
    EXPECT_EQ(model->email.value(), "ad@velmora.app");
    snapshot(*view, "sign-up-view-email");
    EXPECT_EQ(recorded(Command::auth_next_button_clicked),
              (std::vector{source(MDValues::ac_pw_enter_first_name), source(MDValues::ac_pw_enter_last_name)}));
}

TEST_F(SignUpViewTest, PasswordStepStripsSpacesJudgesTheRulesAndSignsUp) {
    env.serveUser(R"({"id": "u9"})");
    open(signupState(AuthStep::password));
    names();
    type(*view, "ada@velmora.app");
    pressReturn(*view);
    EXPECT_EQ(view->viewType().kind, Kind::password);
    EXPECT_EQ(view->questionLabel()->text(), "Now let’s create your password");
    EXPECT_EQ(view->textField()->field()->placeholderText(), "Create password");
    EXPECT_EQ(view->segmentProgress(), 45);
    EXPECT_EQ(view->progressBar()->segments()[2]->percent(), 45);
    wait(0.05);

    type(*view, "Se cret");
    EXPECT_EQ(view->query(), "Secret");
    EXPECT_EQ(view->textField()->field()->text(), "Secret");
    EXPECT_EQ(model->password.value(), "Secret");
    EXPECT_EQ(ruleColor(Rule::uppercase), style::color("peacock"));
    EXPECT_EQ(ruleColor(Rule::nimCharacters), style::color("cloud-burst"));
    type(*view, "-1~");
    EXPECT_EQ(ruleColor(Rule::special), style::color("peacock")); // the dash
    erase(*view, 3);
    type(*view, "11~");
    EXPECT_EQ(ruleColor(Rule::special), style::color("cloud-burst"));
    EXPECT_FALSE(view->nextButtonEnabled());
    snapshot(*view, "sign-up-view-password-rules");
    erase(*view, 1);
    type(*view, "!");
    for (auto rule : SignUpView::allCases()) EXPECT_EQ(ruleColor(rule), style::color("peacock")) << int(rule);
    EXPECT_TRUE(view->nextButtonEnabled());
    EXPECT_EQ(view->segmentProgress(), 100);

    click(*view, "eye");
    EXPECT_EQ(view->textField()->field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(recorded(Command::auth_password_visibility_changed),
              (std::vector<Metadata>{{{"visibility", "on"}, {"source", "create_account"}}}));

    click(*view, "next");
    ASSERT_TRUE(drainMainQueue([&] { return model->state.value().is<FlowState::VerifyEmail>(); }));
    EXPECT_EQ(env.idpServer.requests("/dbconnections/signup").size(), 1u);
    EXPECT_EQ(recorded(Command::auth_next_button_clicked).back(), source(MDValues::ac_pw_enter_pw));
}

TEST_F(SignUpViewTest, BackWalksTheStepsAndLeavesFromTheFirst) {
    open(signupState(AuthStep::password));
    names();
    type(*view, "ada@velmora.app");
    click(*view, "next");
    click(*view, "back");
    EXPECT_EQ(view->viewType(), SignUpTypeView::email("Ada"));
    EXPECT_EQ(view->query(), "ada@velmora.app");
    EXPECT_EQ(view->questionLabel()->text(), "Welcome Ada, what’s your email address?");
    EXPECT_EQ(view->segmentProgress(), 100);
    click(*view, "back");
    EXPECT_EQ(view->viewType().kind, Kind::lastName);
    EXPECT_EQ(view->query(), "Lovelace");
    click(*view, "back");
    EXPECT_EQ(view->viewType().kind, Kind::firstName);
    EXPECT_EQ(view->query(), "Ada");
    click(*view, "back");
    EXPECT_EQ(loginType, LoginTypeScreen::registerLogin);
    EXPECT_TRUE(model->state.value() == signupState(AuthStep::common));
    EXPECT_EQ(recorded(Command::auth_back_button_clicked),
              (std::vector{source(MDValues::ac_pw_enter_pw), source(MDValues::ac_pw_enter_email),
                           source(MDValues::ac_pw_enter_last_name), source(MDValues::ac_pw_enter_first_name)}));
}

TEST_F(SignUpViewTest, LoginLinkSignUpEndsAtTheAddressAndLogInSwitchesToTheLoginPage) {
    open(signupState(AuthStep::loginLink));
    names();
    type(*view, "link@velmora.app");
    click(*view, "next");
    click(*view, "next"); // ignored while the link is requested
    ASSERT_TRUE(drainMainQueue([&] { return model->state.value().is<FlowState::LoginLinkSent>(); }));
    EXPECT_EQ(env.idpServer.requests("/passwordless/start").size(), 1u);
    EXPECT_EQ(recorded(Command::auth_next_button_clicked),
              (std::vector{source(MDValues::ac_ml_enter_first_name), source(MDValues::ac_ml_enter_last_name),
                           source(MDValues::ac_ml_enter_email)}));

    open(signupState(AuthStep::loginLink));
    type(*view, "Ada");
    click(*view, "accountLink");
    EXPECT_EQ(loginType, LoginTypeScreen::loginMode);
    EXPECT_TRUE(model->state.value() == signinState(AuthStep::common));
    EXPECT_EQ(view->query(), "");
    EXPECT_EQ(recorded(Command::auth_log_in_clicked), std::vector{source(MDValues::during_account_creation)});
}
