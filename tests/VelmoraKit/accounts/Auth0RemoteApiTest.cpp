// The identity-provider adapter against a fake provider on 127.0.0.1.
#include <gtest/gtest.h>

#include "VelmoraKit/accounts/Auth0RemoteApi.h"
#include "VelmoraKit/core/Log.h"
#include "support/FakeIdentityProvider.h"
#include "support/RecentLog.h"

using namespace velmora;
using velmora::test::FakeBackend;
using velmora::test::FakeIdentityProvider;
using namespace std::chrono_literals;

namespace {

template <class T> std::expected<T, AccountError> await(const Future<T, AccountError>& f) {
    auto r = f.wait(30s);
    EXPECT_TRUE(r.has_value()) << "future did not complete";
    if (!r) return std::unexpected(AccountError(VelmoraError::unexpectedNil()));
    return *r;
}

const IdentityProviderError* idpError(const AccountError& e) { return e.get<IdentityProviderError>(); }

bool logMentions(std::string_view text) {
    for (const auto& line : test::loggedMessages()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

class Auth0RemoteApiTest : public ::testing::Test {
protected:
    FakeBackend server;
    FakeIdentityProvider idp{server};
    std::shared_ptr<Auth0RemoteApi> api = Auth0RemoteApi::make(
        {FakeIdentityProvider::clientId, idp.domain(), ""},
        {FakeIdentityProvider::managementClientId, idp.domain(), FakeIdentityProvider::managementSecret},
        FakeIdentityProvider::audience);

    std::size_t tokenRequests() const { return server.requests("/oauth/token").size(); }
};

} // namespace

TEST_F(Auth0RemoteApiTest, PasswordSigninBuildsTheSessionFromCredentialsAndUserInfo) {
    const std::string sub = idp.addUser("ada@example.com", "Secret-1!", true);
    idp.setTokenLifetime(3600);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto session = await(api->signin("ada@example.com", "Secret-1!"));
    ASSERT_TRUE(session.has_value()) << session.error().description();
    EXPECT_EQ(session->sub, sub);
    EXPECT_EQ(session->verified, true);
    EXPECT_EQ(session->tokenType, "Bearer");
    EXPECT_TRUE(idp.isValidAccessToken(session->accessToken));
    EXPECT_TRUE(session->refreshToken.has_value());
    EXPECT_GE(session->expiresIn, before.addSecs(3600));
    EXPECT_LE(session->expiresIn, QDateTime::currentDateTimeUtc().addSecs(3600));

    const auto form = QUrlQuery(QString::fromUtf8(server.requests("/oauth/token").front().body));
    EXPECT_EQ(form.queryItemValue("scope", QUrl::FullyDecoded), "openid profile email offline_access");
    EXPECT_EQ(form.queryItemValue("audience", QUrl::FullyDecoded), FakeIdentityProvider::audience);
    // The address is logged only as a digest.
    EXPECT_TRUE(logMentions("loaded profile for <redacted:"));
    EXPECT_FALSE(logMentions("ada@example.com"));
}

TEST_F(Auth0RemoteApiTest, SigninFailuresCarryTheProvidersError) {
    idp.addUser("ada@example.com", "Secret-1!", true);
    auto wrong = await(api->signin("ada@example.com", "nope"));
    ASSERT_FALSE(wrong.has_value());
    ASSERT_NE(idpError(wrong.error()), nullptr);
    EXPECT_EQ(idpError(wrong.error())->statusCode, 403);
    EXPECT_EQ(idpError(wrong.error())->code(), "invalid_grant");
    EXPECT_TRUE(test::loggedContaining("failed to signin IdentityProviderError(status: 403"));

    idp.failNext("/userinfo", FakeBackend::Reply::json(500, "{}"));
    auto noInfo = await(api->signin("ada@example.com", "Secret-1!"));
    ASSERT_FALSE(noInfo.has_value());
    EXPECT_EQ(idpError(noInfo.error())->statusCode, 500);
    EXPECT_TRUE(test::loggedContaining("failed to retrieve profileIdentityProviderError(status: 500"));
}

TEST_F(Auth0RemoteApiTest, SignupFallsBackToSigninOnlyForAnInvalidSignup) {
    auto fresh = await(api->signup("new@example.com", "Secret-1!", "New", std::nullopt));
    ASSERT_TRUE(fresh.has_value()) << fresh.error().description();
    EXPECT_EQ(fresh->verified, false);
    EXPECT_EQ(fresh->sub, idp.subjectOf("new@example.com"));

    // Already registered with this password: signed in instead.
    auto existing = await(api->signup("new@example.com", "Secret-1!", "New", std::nullopt));
    ASSERT_TRUE(existing.has_value());
    EXPECT_TRUE(test::wasLogged(std::nullopt, "going to try to signin with the provided credentials"));

    // Already registered, other password: the sign-in's error, both failures logged.
    auto wrong = await(api->signup("new@example.com", "Other-1!", "New", std::nullopt));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(idpError(wrong.error())->code(), "invalid_grant");
    EXPECT_TRUE(test::loggedContaining("failed to signup IdentityProviderError(status: 400, code: invalid_signup)"));

    const auto tokensBefore = tokenRequests();
    idp.failNext("/dbconnections/signup", FakeBackend::Reply::json(400, R"({"code":"password_strength_error"})"));
    auto weak = await(api->signup("weak@example.com", "a", "W", std::nullopt));
    ASSERT_FALSE(weak.has_value());
    EXPECT_EQ(idpError(weak.error())->code(), "password_strength_error");
    EXPECT_EQ(tokenRequests(), tokensBefore);
}

TEST_F(Auth0RemoteApiTest, LoginLinkCompletesForTheLastAddressThatWasSent) {
    auto early = await(api->completeLoginLink("123"));
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error(), AccountError(VelmoraError::emailNotFound()));
    EXPECT_EQ(tokenRequests(), 0u);

    ASSERT_TRUE(await(api->sendLoginLink("link@example.com")).has_value());
    EXPECT_EQ(api->lastUsedEmail(), "link@example.com");
    const auto sent = server.requests("/passwordless/start").front();
    EXPECT_EQ(JSON::parse(sent.body)["send"].string(), "code");
    auto session = await(api->completeLoginLink(*idp.lastCode("link@example.com")));
    ASSERT_TRUE(session.has_value()) << session.error().description();
    EXPECT_EQ(session->verified, true);
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(server.requests("/oauth/token").back().body)).queryItemValue("scope"),
              "openid email offline_access");

    idp.failNext("/passwordless/start", FakeBackend::Reply::json(400, R"({"error":"bad.email"})"));
    EXPECT_FALSE(await(api->sendLoginLink("other@example.com")).has_value());
    EXPECT_FALSE(api->lastUsedEmail().has_value());
    EXPECT_EQ(await(api->completeLoginLink("1")).error(), AccountError(VelmoraError::emailNotFound()));
}

TEST_F(Auth0RemoteApiTest, RefreshKeepsSubjectAndVerificationAndNeedsARefreshToken) {
    idp.addUser("ada@example.com", "Secret-1!", false);
    auto session = await(api->signin("ada@example.com", "Secret-1!"));
    ASSERT_TRUE(session.has_value());
    auto renewed = await(api->refresh(*session));
    ASSERT_TRUE(renewed.has_value()) << renewed.error().description();
    EXPECT_EQ(renewed->sub, session->sub);
    EXPECT_EQ(renewed->verified, false);
    EXPECT_NE(renewed->accessToken, session->accessToken);
    EXPECT_NE(renewed->refreshToken, session->refreshToken);
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(server.requests("/oauth/token").back().body)).queryItemValue("scope"),
              "openid offline_access");

    idp.setRotateRefreshTokens(false);
    auto withoutRefresh = await(api->refresh(*renewed));
    ASSERT_TRUE(withoutRefresh.has_value());
    EXPECT_FALSE(withoutRefresh->refreshToken.has_value());
    const auto before = tokenRequests();
    auto missing = await(api->refresh(*withoutRefresh));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), AccountError(cloud::CloudError::missingRefreshToken()));
    EXPECT_EQ(tokenRequests(), before);
    EXPECT_TRUE(test::wasLogged("auth0MissingRefreshToken", "for some reason we are missing the refresh token"));

    idp.failNext("/oauth/token", FakeBackend::Reply::json(403, R"({"error":"invalid_grant"})"));
    EXPECT_FALSE(await(api->refresh(*session)).has_value());
    EXPECT_TRUE(test::loggedContaining("failed to refresh access token IdentityProviderError(status: 403"));
}

TEST_F(Auth0RemoteApiTest, VerificationCheckAndPasswordReset) {
    idp.addUser("ada@example.com", "Secret-1!", false);
    auto session = await(api->signin("ada@example.com", "Secret-1!"));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(await(api->isEmailVerified(session->accessToken)).value(), std::optional<bool>(false));
    idp.setVerified("ada@example.com", true);
    EXPECT_EQ(await(api->isEmailVerified(session->accessToken)).value(), std::optional<bool>(true));
    idp.failNext("/userinfo", FakeBackend::Reply::json(200, R"({"sub":"x"})"));
    EXPECT_EQ(await(api->isEmailVerified(session->accessToken)).value(), std::optional<bool>());
    EXPECT_FALSE(await(api->isEmailVerified("bogus")).has_value());
    EXPECT_TRUE(test::loggedContaining("FAILED to retrieve profileIdentityProviderError(status: 401"));

    EXPECT_TRUE(await(api->resetPassword("ada@example.com")).has_value());
    idp.failNext("/dbconnections/change_password", FakeBackend::Reply::json(429, R"({"error":"too_many_requests"})"));
    auto limited = await(api->resetPassword("ada@example.com"));
    ASSERT_FALSE(limited.has_value());
    EXPECT_EQ(idpError(limited.error())->error(), "too_many_requests");
    EXPECT_TRUE(test::loggedContaining("failed to reset email "));
}

TEST_F(Auth0RemoteApiTest, VerificationEmailReusesTheManagementTokenAndReportsFailures) {
    ASSERT_TRUE(await(api->resendVerificationEmail("auth0|u1")).has_value());
    ASSERT_TRUE(await(api->resendVerificationEmail("")).has_value());
    EXPECT_EQ(tokenRequests(), 1u);
    EXPECT_EQ(idp.verificationEmailsFor(), (std::vector<std::string>{"auth0|u1", ""}));
    const auto tokenBody = server.requests("/oauth/token").front().body;
    EXPECT_TRUE(tokenBody.startsWith("grant_type=client_credentials&client_id="));

    // An expired management token is replaced once.
    idp.expireManagementTokens();
    ASSERT_TRUE(await(api->resendVerificationEmail("auth0|u2")).has_value());
    EXPECT_EQ(tokenRequests(), 2u);

    // Any other refusal is a failure, not a silent success.
    idp.failNext("/api/v2/jobs/verification-email", FakeBackend::Reply::json(429, R"({"error":"too_many_requests"})"));
    auto refused = await(api->resendVerificationEmail("auth0|u3"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(idpError(refused.error())->statusCode, 429);

    // The secret never reaches the log.
    EXPECT_FALSE(logMentions(FakeIdentityProvider::managementSecret));
}

TEST_F(Auth0RemoteApiTest, ManagementTokenAnswerWithoutATokenFails) {
    idp.failNext("/oauth/token", FakeBackend::Reply::json(200, R"({"access_token": 5})"));
    auto r = await(api->fetchMachineAccessToken());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), AccountError(VelmoraError::unexpectedNil()));
    idp.failNext("/oauth/token", FakeBackend::Reply::text(200, "<html>"));
    EXPECT_EQ(await(api->fetchMachineAccessToken()).error(), AccountError(JSONError::invalidJSON));
    auto good = await(api->fetchMachineAccessToken());
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(await(api->fetchMachineAccessToken()), good);
}
