// The authentication repository end to end: fake identity provider, fake
// backend, simulated keychain.
#include <gtest/gtest.h>

#include <thread>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/UserSessionDataStore.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "support/AccountsEnvironment.h"
#include "support/RecentLog.h"

using namespace velmora;
using velmora::test::AccountsEnvironment;
using velmora::test::FakeBackend;
using namespace std::chrono_literals;

namespace {

constexpr const char* kRecord = R"({"id": "u1", "names": ["Ada Lovelace"], "identity_emails": ["ada@example.com"]})";

class AuthRepositoryTest : public ::testing::Test {
protected:
    AccountsEnvironment env;
    AuthRepository& repo = AuthRepository::shared();

    void SetUp() override { env.serveUser(kRecord); }

    UserSession signedIn(const std::string& email = "ada@example.com", bool verified = true) {
        env.idp.addUser(email, "Secret-1!", verified);
        const auto hellos = env.backend().requests("/v1/telemetry/hello").size();
        auto s = env.await(repo.signin(email, "Secret-1!"));
        EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().description());
        // The hello that follows a sign-in asks for the token in the background;
        // once it has arrived, a test's own token requests are the only ones.
        if (s && repo.authState.value().isSignedIn()) {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (env.backend().requests("/v1/telemetry/hello").size() == hellos && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
        }
        return s.value_or(UserSession{});
    }

    std::vector<FakeBackend::Request> registrations() { return env.backend().requests("/v1/register"); }

    // Signed in with a session that now expires in `seconds`.
    UserSession signedInExpiringIn(qint64 seconds) {
        UserSession s = signedIn();
        s.session.expiresIn = QDateTime::currentDateTimeUtc().addSecs(seconds);
        return env.storeSession(s);
    }
};

// A session of the given remaining lifetime, stored as a previous launch left it.
UserSession sessionExpiringIn(qint64 seconds, std::optional<std::string> refresh) {
    UserProfile profile;
    profile.id = "u1";
    return UserSession{Session{"stored-token", "idt", "auth0|stored", QDateTime::currentDateTimeUtc().addSecs(seconds),
                               "Bearer", std::move(refresh), true},
                       profile};
}

} // namespace

TEST_F(AuthRepositoryTest, NobodyIsSignedInAtCreation) {
    std::vector<AuthState> seen;
    auto c = repo.authState.sink([&](const AuthState& s) { seen.push_back(s); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], AuthState::notSignedIn());
}

TEST_F(AuthRepositoryTest, PasswordSigninStoresSessionAndProfileAndPublishes) {
    const UserSession session = signedIn();
    ASSERT_TRUE(session.profile.has_value());
    EXPECT_EQ(session.profile->id, "u1");
    EXPECT_EQ(env.storedSession(), session);
    const AuthState state = repo.authState.value();
    ASSERT_TRUE(state.isSignedIn());
    EXPECT_EQ(state.signedInState()->profile.id, "u1");
    EXPECT_FALSE(state.signedInState()->recentlyVerified.has_value());
    // The user record was fetched with the new session's token.
    EXPECT_EQ(env.backend().requests("/v1/").back().header("Authorization"), "Bearer " + QByteArray::fromStdString(session.session.accessToken));
    EXPECT_TRUE(registrations().empty());
}

TEST_F(AuthRepositoryTest, UnverifiedSigninStaysSignedOutUntilTheProviderSaysVerified) {
    const UserSession session = signedIn("ada@example.com", false);
    EXPECT_EQ(session.session.verified, false);
    EXPECT_FALSE(repo.authState.value().isSignedIn());
    EXPECT_EQ(env.storedSession(), session);

    // Not yet verified: nothing changes.
    auto again = env.await(repo.readUserSession());
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(repo.authState.value().isSignedIn());

    env.idp.setVerified("ada@example.com", true);
    auto read = env.await(repo.readUserSession());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)->session.verified, false); // the session as it was read
    EXPECT_EQ(env.storedSession()->session.verified, true);
    ASSERT_TRUE(repo.authState.value().isSignedIn());
    EXPECT_EQ(repo.authState.value().signedInState()->recentlyVerified, AuthState::VerificationState::emailVerification);
}

TEST_F(AuthRepositoryTest, ReadingAtStartup) {
    EXPECT_EQ(env.await(repo.readUserSession()).value(), std::nullopt);

    UserSession withoutProfile = sessionExpiringIn(30 * 86400, std::nullopt);
    withoutProfile.profile.reset();
    env.storeSession(withoutProfile);
    EXPECT_EQ(env.await(repo.readUserSession()).value(), withoutProfile);
    EXPECT_FALSE(repo.authState.value().isSignedIn());

    env.storeSession(sessionExpiringIn(30 * 86400, std::nullopt));
    ASSERT_TRUE(env.await(repo.readUserSession()).has_value());
    ASSERT_TRUE(repo.authState.value().isSignedIn());
    EXPECT_FALSE(repo.authState.value().signedInState()->recentlyVerified.has_value());

    // A failed verification check while unverified leaves everything alone.
    UserSession unverified = sessionExpiringIn(30 * 86400, std::nullopt);
    unverified.session.verified.reset();
    repo.authState.send(AuthState::notSignedIn());
    env.storeSession(unverified);
    ASSERT_TRUE(env.await(repo.readUserSession()).has_value());
    EXPECT_FALSE(repo.authState.value().isSignedIn());
    EXPECT_EQ(env.storedSession(), unverified);
}

// At launch the keychain is read ahead while the rest of the start is made:
// nothing is published until readUserSession, which finds the session read.
TEST_F(AuthRepositoryTest, ReadingAheadPublishesNothingAndReadsTheKeychainOnce) {
    using platform::sim::SimulatedKeychain;
    repo.authState.send(AuthState::notSignedIn());
    const UserSession stored = env.storeSession(sessionExpiringIn(30 * 86400, std::nullopt));
    // A new launch: the item is in the keychain, nothing in this process has read it.
    const auto item = env.keychain->item(KeychainUserSessionDataStore::service(), KeychainUserSessionDataStore::account);
    ASSERT_TRUE(item.has_value());
    auto keychain = SimulatedKeychain::install();
    keychain->setItem(KeychainUserSessionDataStore::service(), KeychainUserSessionDataStore::account, *item);

    repo.readUserSessionAhead();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (keychain->count(SimulatedKeychain::Operation::read) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(keychain->count(SimulatedKeychain::Operation::read), 1);
    EXPECT_FALSE(repo.authState.value().isSignedIn());

    auto read = env.await(repo.readUserSession());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, stored);
    EXPECT_TRUE(repo.authState.value().isSignedIn());
    EXPECT_EQ(keychain->count(SimulatedKeychain::Operation::read), 1);
}

TEST_F(AuthRepositoryTest, SignupRegistersTheNamesWithTheBackend) {
    auto session = env.await(repo.signup("Ada", "Lovelace", "new@example.com", "Secret-1!"));
    ASSERT_TRUE(session.has_value()) << session.error().description();
    ASSERT_EQ(registrations().size(), 1u);
    const JSON body = JSON::parse(registrations()[0].body);
    EXPECT_EQ(body["first_name"].string(), "Ada");
    EXPECT_EQ(body["last_name"].string(), "Lovelace");
    EXPECT_EQ(body["identity"].string(), env.idp.subjectOf("new@example.com"));
    EXPECT_EQ(body["id_token"].string(), session->session.idToken);
    EXPECT_FALSE(repo.authState.value().isSignedIn()); // the address is not verified yet

    // A failed registration leaves the identity's session stored without a profile.
    env.backend().on("POST", "/v1/register", FakeBackend::Reply::json(500, "{}"));
    auto failed = env.await(repo.signup("Bob", std::nullopt, "bob@example.com", "Secret-1!"));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), AccountError(cloud::CloudError::httpError(500)));
    EXPECT_FALSE(env.storedSession()->profile.has_value());
    EXPECT_TRUE(test::loggedContaining("signup failed CloudError: "));
}

TEST_F(AuthRepositoryTest, LoginLinkSignupRegistersOnceAndSigninRegistersNobody) {
    ASSERT_TRUE(env.await(repo.signupWithLoginLink("Ada", "Lovelace", "link@example.com")).has_value());
    ASSERT_TRUE(env.await(repo.handleLoginLinkCallback(*env.idp.lastCode("link@example.com"))).has_value());
    ASSERT_EQ(registrations().size(), 1u);
    EXPECT_EQ(JSON::parse(registrations()[0].body)["first_name"].string(), "Ada");
    EXPECT_EQ(JSON::parse(registrations()[0].body)["last_name"].string(), "Lovelace");
    ASSERT_TRUE(repo.authState.value().isSignedIn());
    EXPECT_EQ(repo.authState.value().signedInState()->recentlyVerified, AuthState::VerificationState::loginLink);

    // A second link after that sign-up signs in; the user is not registered again.
    ASSERT_TRUE(env.await(repo.resendLoginLink("link@example.com")).has_value());
    ASSERT_TRUE(env.await(repo.handleLoginLinkCallback(*env.idp.lastCode("link@example.com"))).has_value());
    EXPECT_EQ(registrations().size(), 1u);

    ASSERT_TRUE(env.await(repo.signinWithLoginLink("link@example.com")).has_value());
    ASSERT_TRUE(env.await(repo.handleLoginLinkCallback(*env.idp.lastCode("link@example.com"))).has_value());
    EXPECT_EQ(registrations().size(), 1u);

    auto wrong = env.await(repo.handleLoginLinkCallback("000000"));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_TRUE(test::loggedContaining("signing with login link failed IdentityProviderError(status: 403"));
}

TEST_F(AuthRepositoryTest, ContinueSignupNeedsAStoredSession) {
    auto r = env.await(repo.continueSignup("Ada", std::nullopt));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), AccountError(VelmoraError::unexpectedNil()));
    const std::string text = VelmoraError::unexpectedNil().description();
    EXPECT_TRUE(test::wasLogged("loginLinkCallbackFailed-" + text, "signing with login link failed " + text));

    signedIn("ada@example.com", true);
    auto done = env.await(repo.continueSignup("Ada", std::nullopt));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(registrations().size(), 1u);
    EXPECT_EQ(repo.authState.value().signedInState()->recentlyVerified, AuthState::VerificationState::loginLink);
}

TEST_F(AuthRepositoryTest, AccessTokenRenewsOnlyInsideTheWindow) {
    EXPECT_EQ(env.await(repo.accessToken()).value(), std::nullopt);

    env.storeSession(sessionExpiringIn(8 * 86400, "rt-unused"));
    EXPECT_EQ(env.await(repo.accessToken()).value(), "stored-token");
    EXPECT_EQ(env.idp.renewals(), 0);

    // Expired and not renewable: the expired token, as stored.
    env.storeSession(sessionExpiringIn(-60, std::nullopt));
    EXPECT_EQ(env.await(repo.accessToken()).value(), "stored-token");

    // Six days left: renewed, stored with the old profile.
    const UserSession before = signedInExpiringIn(6 * 86400);
    auto token = env.await(repo.accessToken());
    ASSERT_TRUE(token.has_value()) << token.error().description();
    EXPECT_NE(*token, before.session.accessToken);
    EXPECT_EQ(env.idp.renewals(), 1);
    const auto stored = env.storedSession();
    EXPECT_EQ(stored->session.accessToken, **token);
    EXPECT_EQ(stored->profile, before.profile);
    EXPECT_EQ(env.await(repo.accessToken()).value(), *token); // now outside the window
}

TEST_F(AuthRepositoryTest, FailedRenewalLeavesEverythingAsItWas) {
    const UserSession before = signedInExpiringIn(86400);
    // Background work after sign-in (the backend hello) may ask for the token
    // too and share or start a renewal: every renewal of this test fails.
    for (int i = 0; i < 5; ++i)
        env.idp.failNext("/oauth/token", FakeBackend::Reply::json(503, R"({"error":"temporarily_unavailable"})"));
    auto token = env.await(repo.accessToken());
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(env.storedSession(), before);
    EXPECT_TRUE(repo.authState.value().isSignedIn());
    EXPECT_TRUE(test::loggedContaining("failed to refresh the access token IdentityProviderError(status: 503"));
}

TEST_F(AuthRepositoryTest, SigninWithShortLivedTokensKeepsTheRenewedSession) {
    // The profile request renews a one-day token during the sign-in itself.
    env.idp.setTokenLifetime(86400);
    const UserSession session = signedIn();
    EXPECT_GE(env.idp.renewals(), 1);
    EXPECT_TRUE(env.idp.isValidAccessToken(session.session.accessToken));
    env.idp.setTokenLifetime(30 * 86400);
    ASSERT_TRUE(env.await(repo.accessToken()).has_value());
    EXPECT_FALSE(env.idp.refreshTokenReused());
}

TEST_F(AuthRepositoryTest, ConcurrentRequestsShareOneRenewal) {
    signedInExpiringIn(86400);
    env.idp.setTokenDelayMs(300); // the renewal is still running while the others ask
    std::vector<Future<std::optional<std::string>, AccountError>> futures;
    std::vector<std::thread> threads;
    std::mutex lock;
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&] {
            auto f = repo.accessToken();
            std::lock_guard guard(lock);
            futures.push_back(f);
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> tokens;
    for (const auto& f : futures) {
        auto r = env.await(f);
        ASSERT_TRUE(r.has_value()) << r.error().description();
        tokens.insert(r->value());
    }
    EXPECT_EQ(tokens.size(), 1u);
    EXPECT_EQ(env.idp.renewals(), 1);
    EXPECT_FALSE(env.idp.refreshTokenReused());
    EXPECT_TRUE(env.idp.isValidAccessToken(*tokens.begin()));
}

TEST_F(AuthRepositoryTest, RenewalFinishingAfterSignOutDoesNotBringTheSessionBack) {
    signedInExpiringIn(86400);
    env.idp.setTokenDelayMs(400);
    const std::size_t before = env.idpServer.requestCount();
    auto token = repo.accessToken();
    ASSERT_TRUE(env.idpServer.waitForRequests(before + 1, 20s)); // the renewal is on its way
    ASSERT_TRUE(env.await(repo.signOut()).has_value());
    auto r = env.await(token);
    ASSERT_TRUE(r.has_value()) << r.error().description();
    EXPECT_EQ(*r, std::nullopt);
    EXPECT_EQ(env.storedSession(), std::nullopt);
    EXPECT_FALSE(repo.authState.value().isSignedIn());
}

TEST_F(AuthRepositoryTest, BackendUnauthorizedSignsOut) {
    signedIn();
    ASSERT_TRUE(repo.authState.value().isSignedIn());
    env.backend().on("GET", "/v1/feature_access", FakeBackend::Reply::json(401, "{}"));
    auto answer = test::offMain([] { return Cloud::getFeatureAccess().callSync(); });
    EXPECT_FALSE(answer.has_value());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((repo.authState.value().isSignedIn() || env.storedSession()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(repo.authState.value().isSignedIn());
    EXPECT_EQ(env.storedSession(), std::nullopt);
    // Requests now go without a token.
    EXPECT_EQ(env.await(repo.accessToken()).value(), std::nullopt);
}

TEST_F(AuthRepositoryTest, SignOutAlwaysEndsSignedOut) {
    auto early = env.await(repo.signOut());
    EXPECT_EQ(early.error(), AccountError(VelmoraError::signOut()));

    // Signed in, but the item was removed behind our back.
    signedIn();
    env.keychain->reset();
    auto orphan = env.await(repo.signOut());
    EXPECT_EQ(orphan.error(), AccountError(VelmoraError::signOut()));
    EXPECT_FALSE(repo.authState.value().isSignedIn());

    // Signed in with an unreadable keychain.
    signedIn();
    env.keychain->setFailure(platform::sim::SimulatedKeychain::Operation::read, platform::Keychain::Error{-1, "locked"});
    EXPECT_FALSE(env.await(repo.signOut()).has_value());
    EXPECT_FALSE(repo.authState.value().isSignedIn());
    env.keychain->setFailure(platform::sim::SimulatedKeychain::Operation::read, std::nullopt);

    signedIn();
    EXPECT_TRUE(env.await(repo.signOut()).has_value());
    EXPECT_FALSE(repo.authState.value().isSignedIn());
    EXPECT_EQ(env.storedSession(), std::nullopt);
}

TEST_F(AuthRepositoryTest, StaffOnTheLocalStackAreRegisteredAtSignin) {
    signedIn(std::string("dev@") + AccountsEnvironment::staffDomain);
    ASSERT_EQ(registrations().size(), 1u);
    EXPECT_EQ(JSON::parse(registrations()[0].body)["first_name"].string(), "");
    signedIn(std::string("dev@") + AccountsEnvironment::staffDomain + ".attacker.example");
    EXPECT_EQ(registrations().size(), 1u);
}

TEST(AuthRepositoryDomains, StaffDomainComparesExactly) {
    struct Case {
        const char* email;
        bool staff;
    };
    for (const Case& c : std::vector<Case>{{"a@velmora.test", true},
                                           {"a@VELMORA.Test", true},
                                           {"a@velmora.test.evil.example", false},
                                           {"a@evil.example@velmora.test", true},
                                           {"velmora.test@evil.example", false},
                                           {"a@sub.velmora.test", false},
                                           {"a@velmora.tes", false},
                                           {"no-at-sign", false}}) {
        EXPECT_EQ(emailHasDomain(c.email, "velmora.test"), c.staff) << c.email;
    }
    EXPECT_FALSE(emailHasDomain("a@", ""));
}

TEST(AuthStateEquality, SignedInStatesCompareByProfileId) {
    UserProfile a;
    a.id = "u1";
    a.name = "Ada";
    UserProfile b = a;
    b.name = "Someone else";
    EXPECT_EQ(AuthState::signedIn(a, std::nullopt), AuthState::signedIn(b, AuthState::VerificationState::loginLink));
    UserProfile c;
    EXPECT_NE(AuthState::signedIn(a, std::nullopt), AuthState::signedIn(c, std::nullopt));
    EXPECT_EQ(AuthState::signedIn(c, std::nullopt), AuthState::signedIn(UserProfile{}, std::nullopt));
    EXPECT_NE(AuthState::signedIn(a, std::nullopt), AuthState::notSignedIn());
}
