// The sign-in screens' model against the fake provider and backend, driven on the main queue.
#include <gtest/gtest.h>

#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/Telemetry.h"
#include "support/AccountsEnvironment.h"
#include "support/MainQueue.h"

using namespace velmora;
using velmora::test::AccountsEnvironment;
using Model = AuthenticationViewModel;
using State = AuthenticationViewModel::State;
using Step = State::Step;
using Loading = Model::LoadingState;

namespace {

State signin(Step s) { return State{State::Signin{s}}; }
State signup(Step s) { return State{State::Signup{s}}; }

class AuthenticationViewModelTest : public ::testing::Test {
protected:
    AccountsEnvironment env;

    std::shared_ptr<Model> model(State initial, std::string first, std::string last, std::string mail, std::string pwd) {
        auto m = Model::make(std::move(initial));
        m->firstName.send(first);
        m->lastName.send(last);
        m->email.send(mail);
        m->password.send(pwd);
        return m;
    }

    static bool finished(const std::shared_ptr<Model>& m) { return m->loadingState.value().finishedLoading(); }
};

} // namespace

TEST_F(AuthenticationViewModelTest, ValidationStopsAtTheFirstFailureAndLeavesStateAlone) {
    struct Case {
        State state;
        const char* first;
        const char* last;
        const char* email;
        const char* password;
        std::optional<std::string> title; // nullopt: the request starts
    };
    const std::vector<Case> cases = {
        {signup(Step::password), "A", "L", "a@example.com", "Secret-1!", "Invalid First Name"},
        {signup(Step::password), "Ad", "", "a@example.com", "Secret-1!", "Invalid Last Name"},
        {signup(Step::password), "Ad", " ", "bad@", "Secret-1!", "Invalid Email"},
        {signup(Step::password), "Ad", "L", "a@example.com", "Abcdefg1", "Invalid Password"},
        {signup(Step::loginLink), "Ad", "L", "a@example.com", "", std::nullopt},
        {signin(Step::password), "", "", "a@example.com", "", std::nullopt},
        {signin(Step::password), "", "", ".a@example.com", "", "Invalid Email"},
        {State{State::VerifyName{}}, "Ad", "L", "not an address", "", std::nullopt},
        {State{State::VerifyName{}}, "A", "L", "", "", "Invalid First Name"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto m = model(c.state, c.first, c.last, c.email, c.password);
        m->continueAuthenticating();
        if (c.title) {
            ASSERT_TRUE(m->errorMessage.value().has_value()) << i;
            EXPECT_EQ(m->errorMessage.value()->title, *c.title) << i;
            EXPECT_TRUE(m->loadingState.value().is<Loading::Idle>()) << i;
            EXPECT_EQ(m->state.value().value.index(), c.state.value.index()) << i;
        } else {
            EXPECT_FALSE(m->errorMessage.value().has_value()) << i;
            EXPECT_TRUE(m->loadingState.value().is<Loading::Loading>()) << i;
            ASSERT_TRUE(test::drainMainQueue([&] { return finished(m); })) << i;
        }
    }
}

TEST_F(AuthenticationViewModelTest, CommonStepValidatesButStartsNothing) {
    auto m = model(signin(Step::common), "", "", "a@example.com", "");
    m->continueAuthenticating();
    EXPECT_FALSE(m->errorMessage.value().has_value());
    EXPECT_TRUE(m->loadingState.value().is<Loading::Idle>());
}

TEST(AuthenticationViewModelRules, PasswordConditions) {
    struct Case {
        const char* password;
        bool valid;
    };
    const std::vector<Case> cases = {{"Abcdefg1", false},  {"Abc,efg1", true},   {"Abc efg1", true},
                                     {"Abcdéfg1", true},   {"Ab1!xyz", false},   {"abcdefg1!", false},
                                     {"ABCDEFG1!", false}, {"Abcdefgh!", false}, {"", false}};
    for (const auto& c : cases) {
        auto m = Model::make(signup(Step::password));
        m->password.send(c.password);
        EXPECT_EQ(m->isValidPassword(), c.valid) << c.password;
    }
    EXPECT_TRUE(Model::passed(Model::PasswordConditions::eight_chars, "ééééééé1")); // 8 characters, more bytes
    EXPECT_FALSE(Model::passed(Model::PasswordConditions::eight_chars, "éééééé1"));
}

TEST(AuthenticationViewModelRules, StatesAndHistory) {
    auto m = Model::make(signin(Step::loginLink));
    EXPECT_TRUE(m->state.value().isLoginLinkSignin());
    m->password.send("typed");
    m->setState(signin(Step::loginLink)); // equal: nothing happens
    EXPECT_TRUE(m->history().empty());
    EXPECT_EQ(m->password.value(), "typed");

    m->setState(State{State::LoginLinkSent{"a@example.com", true}});
    EXPECT_EQ(m->password.value(), "");
    m->setState(State{State::LoginLinkSent{"a@example.com", false}}); // the flag is not compared
    EXPECT_TRUE(m->state.value().isSignin());
    m->setState(State{State::LoginLinkError{}});
    m->setState(State{State::Landing{}}); // leaving an error state adds nothing
    ASSERT_EQ(m->history().size(), 2u);
    EXPECT_TRUE(m->history().back().is<State::LoginLinkSent>());

    std::vector<std::string> sources;
    auto c = Telemetry::eventsPublisher().sink([&](const Telemetry::Event& e) {
        if (e.command == Telemetry::Command::ssob_back_button_clicked) sources.push_back(e.data.at("source").stringValue());
    });
    m->errorMessage.send(ErrorMessage("t", "m"));
    m->password.send("kept");
    m->back(); // landing -> loginLinkSent
    m->back();
    EXPECT_TRUE(m->state.value().isLoginLinkSignin());
    m->back();
    EXPECT_TRUE(m->state.value().is<State::Landing>());
    EXPECT_EQ(m->password.value(), "kept");
    EXPECT_TRUE(m->errorMessage.value().has_value());
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources[0], "landing");
    for (const auto& s : sources) EXPECT_EQ(s.find('@'), std::string::npos) << s; // no address in analytics

    EXPECT_TRUE((State{State::VerifyEmail{"a", "u", true}} == State{State::VerifyEmail{"a", "u", false}}));
    EXPECT_FALSE((State{State::VerifyEmail{"a", "u", true}} == State{State::VerifyEmail{"a", "v", true}}));
    EXPECT_FALSE(signin(Step::password) == signup(Step::password));
}

TEST_F(AuthenticationViewModelTest, UnverifiedPasswordSigninAsksToVerifyAndCanResend) {
    const std::string sub = env.idp.addUser("ada@example.com", "Secret-1!", false);
    env.serveUser(R"({"id": "u1", "identity_emails": ["primary@example.com"]})");
    auto m = model(signin(Step::password), "", "", "ada@example.com", "Secret-1!");
    m->setHandlerDelayForTesting(0.05);
    m->continueAuthenticating();
    m->continueAuthenticating(); // ignored while loading
    ASSERT_TRUE(test::drainMainQueue([&] { return finished(m); }));
    EXPECT_EQ(env.idpServer.requests("/oauth/token").size(), 1u);
    EXPECT_TRUE(m->loadingState.value().is<Loading::Success>());
    const State now = m->state.value();
    const auto* verify = now.get<State::VerifyEmail>();
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(verify->email, "primary@example.com");
    EXPECT_EQ(verify->userId, sub);
    EXPECT_TRUE(verify->signin);

    ASSERT_TRUE(env.await(m->resendVerificationEmail()).has_value());
    EXPECT_EQ(env.idp.verificationEmailsFor(), std::vector<std::string>{sub});
    EXPECT_EQ(env.await(m->resendLoginLink()).error(), AccountError(VelmoraError::invalidData()));
}

TEST_F(AuthenticationViewModelTest, SignupEndsAtVerifyEmail) {
    env.serveUser(R"({"id": "u2"})"); // no primary address in the record
    auto m = model(signup(Step::password), "Ada", "  ", "new@example.com", "Secret-1!");
    m->setHandlerDelayForTesting(0.05);
    m->continueAuthenticating();
    ASSERT_TRUE(test::drainMainQueue([&] { return finished(m); }));
    const State now = m->state.value();
    const auto* verify = now.get<State::VerifyEmail>();
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(verify->email, "new@example.com");
    EXPECT_EQ(verify->userId, "");
    EXPECT_FALSE(verify->signin);
    EXPECT_TRUE(m->history().back().is<State::Signup>());
    // A last name of blanks is sent as absent.
    EXPECT_TRUE(JSON::parse(env.backend().requests("/v1/register").at(0).body)["last_name"].isNull());
}

TEST_F(AuthenticationViewModelTest, FailuresNeverLeaveTheSpinnerRunning) {
    env.idp.addUser("ada@example.com", "Secret-1!", true);
    auto m = model(signin(Step::password), "", "", "ada@example.com", "wrong");
    m->setHandlerDelayForTesting(0.0);
    m->continueAuthenticating();
    ASSERT_TRUE(test::drainMainQueue([&] { return finished(m); }));
    EXPECT_TRUE(m->loadingState.value().is<Loading::Error>());
    ASSERT_TRUE(m->errorMessage.value().has_value());
    EXPECT_EQ(m->errorMessage.value()->title, "Sign In Failed");
    EXPECT_EQ(m->errorMessage.value()->message, "Could not sign in. Please try again.");
    EXPECT_TRUE(m->state.value().is<State::Signin>());

    // A backend failure (the registration) also ends in an error, titled by the state.
    env.backend().on("POST", "/v1/register", test::FakeBackend::Reply::json(500, "{}"));
    auto up = model(signup(Step::password), "Ada", "L", "new@example.com", "Secret-1!");
    up->setHandlerDelayForTesting(0.0);
    up->continueAuthenticating();
    ASSERT_TRUE(test::drainMainQueue([&] { return finished(up); }));
    EXPECT_TRUE(up->loadingState.value().is<Loading::Error>());
    EXPECT_EQ(up->errorMessage.value()->title, "Sign Up Failed");
}

TEST_F(AuthenticationViewModelTest, LoginLinkRequestMovesToSentAndResends) {
    auto m = model(signin(Step::loginLink), "", "", "link@example.com", "");
    m->continueAuthenticating();
    EXPECT_TRUE(m->loadingState.value().is<Loading::BackgroundLoading>());
    ASSERT_TRUE(test::drainMainQueue([&] { return finished(m); }));
    const State now = m->state.value();
    const auto* sent = now.get<State::LoginLinkSent>();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->email, "link@example.com");
    EXPECT_TRUE(sent->signin);
    ASSERT_TRUE(env.await(m->resendLoginLink()).has_value());
    EXPECT_EQ(env.idpServer.requests("/passwordless/start").size(), 2u);
    EXPECT_EQ(env.await(m->resendVerificationEmail()).error(), AccountError(VelmoraError::invalidData()));

    env.idp.failNext("/passwordless/start", test::FakeBackend::Reply::json(400, R"({"error":"bad.connection"})"));
    auto failing = model(signup(Step::loginLink), "Ada", "L", "x@example.com", "");
    failing->continueAuthenticating();
    ASSERT_TRUE(test::drainMainQueue([&] { return finished(failing); }));
    EXPECT_TRUE(failing->loadingState.value().is<Loading::Error>());
    EXPECT_EQ(failing->errorMessage.value()->title, "Sign Up Failed");
}
