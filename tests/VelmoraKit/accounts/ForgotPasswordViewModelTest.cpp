// The forgot-password model: address check, reset request and the one-minute countdown.
#include <gtest/gtest.h>

#include <algorithm>

#include "VelmoraKit/accounts/ForgotPasswordViewModel.h"
#include "support/AccountsEnvironment.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using velmora::test::AccountsEnvironment;
using velmora::test::FakeBackend;
using State = AuthenticationViewModel::State;
using Loading = ForgotPasswordViewModel::LoadingState;

namespace {

class ForgotPasswordViewModelTest : public ::testing::Test {
protected:
    AccountsEnvironment env;
    std::shared_ptr<AuthenticationViewModel> auth = AuthenticationViewModel::make(State{State::ForgotPassword{}});
    std::shared_ptr<ForgotPasswordViewModel> model = ForgotPasswordViewModel::make(auth);

    void confirmAndWait(const std::string& address) {
        model->email.send(address);
        model->confirm();
        ASSERT_TRUE(test::drainMainQueue([&] { return model->loadingState.value().finishedLoading(); }));
    }
    std::vector<FakeBackend::Request> resets() { return env.idpServer.requests("/dbconnections/change_password"); }
};

} // namespace

TEST_F(ForgotPasswordViewModelTest, MalformedAddressesAreRefusedWithoutARequest) {
    for (const char* address : {".a@example.com", "a@example.c", "a@examplecom", " a@example.com"}) {
        model->email.send(address);
        model->confirm();
        ASSERT_TRUE(model->errorMessage.value().has_value()) << address;
        EXPECT_EQ(model->errorMessage.value()->title, "Invalid Email");
        EXPECT_TRUE(model->loadingState.value().is<Loading::Idle>());
    }
    EXPECT_TRUE(resets().empty());
}

TEST_F(ForgotPasswordViewModelTest, SuccessMovesTheSigninModel) {
    confirmAndWait("ada@example.com");
    EXPECT_TRUE(model->loadingState.value().is<Loading::Success>());
    EXPECT_TRUE(auth->loadingState.value().is<Loading::Success>());
    EXPECT_FALSE(model->errorMessage.value().has_value());
    const State now = auth->state.value();
    const auto* done = now.get<State::ForgotPasswordSuccess>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->email, "ada@example.com");
    ASSERT_EQ(resets().size(), 1u);
}

TEST_F(ForgotPasswordViewModelTest, OtherFailuresShowTheGenericPanel) {
    env.idp.failNext("/dbconnections/change_password", FakeBackend::Reply::json(500, R"({"error":"server_error"})"));
    confirmAndWait("ada@example.com");
    EXPECT_TRUE(model->loadingState.value().is<Loading::Error>());
    EXPECT_TRUE(auth->loadingState.value().is<Loading::Error>());
    EXPECT_EQ(model->errorMessage.value()->title, "Error");
    EXPECT_EQ(model->errorMessage.value()->message, "An error occured, please try again later");
    EXPECT_TRUE(test::loggedContaining("could not initiate forgot password IdentityProviderError(status: 500"));
}

TEST_F(ForgotPasswordViewModelTest, TooManyRequestsCountsDownOnceEvenWhenRepeated) {
    model->setTickSecondsForTesting(0.02);
    std::vector<int> shown;
    auto c = model->errorMessage.sink([&](const std::optional<ErrorMessage>& m) {
        if (m && m->message.starts_with("Please wait ")) shown.push_back(std::stoi(m->message.substr(12)));
    });
    const auto tooMany = FakeBackend::Reply::json(429, R"({"error":"too_many_requests"})");
    env.idp.failNext("/dbconnections/change_password", tooMany);
    confirmAndWait("ada@example.com");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 60);
    EXPECT_EQ(model->errorMessage.value()->message, "Please wait 60 seconds before requesting a new link");
    EXPECT_EQ(model->errorMessage.value()->title, "Error");

    // A second refusal during the countdown starts over at 60, still one step per tick.
    ASSERT_TRUE(test::drainMainQueue([&] { return model->slowDownCounter() <= 50; }));
    const auto before = shown.size();
    env.idp.failNext("/dbconnections/change_password", tooMany);
    confirmAndWait("ada@example.com");
    // Shown, though a tick may already have passed since the answer.
    EXPECT_NE(std::find(shown.begin() + static_cast<std::ptrdiff_t>(before), shown.end(), 60), shown.end());
    ASSERT_TRUE(test::drainMainQueue([&] { return model->slowDownCounter() == 0 && !model->errorMessage.value(); }));
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i] == shown[i - 1] - 1 || shown[i] == 60) << shown[i - 1] << " -> " << shown[i];
    }
    EXPECT_EQ(shown.back(), 1);
    EXPECT_EQ(model->slowDownCounter(), 0);
}

TEST_F(ForgotPasswordViewModelTest, RepeatedConfirmWhileLoadingSendsOnce) {
    env.idp.failNext("/dbconnections/change_password", FakeBackend::Reply::json(200, "{}").after(200));
    model->email.send("ada@example.com");
    model->confirm();
    model->confirm();
    ASSERT_TRUE(test::drainMainQueue([&] { return model->loadingState.value().finishedLoading(); }));
    EXPECT_EQ(resets().size(), 1u);
}

TEST_F(ForgotPasswordViewModelTest, BackAndSignUpOnlyMoveTheSigninModel) {
    auth->setState(State{State::Landing{}});
    model->goSignUp();
    EXPECT_TRUE(auth->state.value().isSignup());
    model->email.send("kept@example.com");
    model->back();
    EXPECT_TRUE(auth->state.value().is<State::Landing>());
    EXPECT_EQ(model->email.value(), "kept@example.com");
}
