// The current profile follows the authentication state; feature access from the backend.
#include <gtest/gtest.h>

#include <thread>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "support/AccountsEnvironment.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using velmora::test::AccountsEnvironment;
using velmora::test::FakeBackend;

namespace {

std::shared_ptr<Profile> currentProfile() { return Profile::current().load()->value(); }

class ProfileTest : public ::testing::Test {
protected:
    AccountsEnvironment env;

    void SetUp() override {
        env.backend().on("GET", "/v1/feature_access", FakeBackend::Reply::json(200, R"({"feature_access": ["threads"]})"));
        env.backend().on("PATCH", "/v1/users/u1", FakeBackend::Reply::json(200, "{}"));
    }

    // Publishes a profile of `record` from a thread that may block, as the repository does.
    std::shared_ptr<Profile> publish(const std::string& record) {
        test::offMain([&] { Profile::setCurrent(*UserProfile::fromJSON(JSON::parse(record))); });
        return currentProfile();
    }
};

} // namespace

TEST_F(ProfileTest, DisplayNameRules) {
    struct Case {
        const char* record;
        std::string name;
        std::string lastName;
    };
    const std::vector<Case> cases = {
        {R"({"id": "u1", "first_name": "Ada"})", "Ada ", ""},
        {R"({"id": "u1", "names": [""], "first_name": "Ada", "last_name": "Lovelace"})", "Ada Lovelace", "Lovelace"},
        {R"({"id": "u1", "names": ["Countess"], "first_name": "Ada"})", "Countess", ""},
        {R"({"id": "u1"})", "", ""},
    };
    for (const auto& c : cases) {
        auto p = publish(c.record);
        ASSERT_TRUE(p) << c.record;
        EXPECT_EQ(p->name, c.name) << c.record;
        EXPECT_EQ(p->lastName, c.lastName) << c.record;
        EXPECT_FALSE(p->dogfoodOptIn);
    }
    EXPECT_TRUE(test::wasLogged("missingUserName", "the user is missing a valid name"));

    auto before = currentProfile();
    publish(R"({"first_name": "No id"})");
    EXPECT_EQ(currentProfile(), before);
}

TEST_F(ProfileTest, FeatureAccessIsFetchedAndReadLeniently) {
    env.backend().on("GET", "/v1/feature_access",
                     std::vector<FakeBackend::Reply>{FakeBackend::Reply::json(200, R"({"feature_access": ["threads", 3, null]})"),
                                                     FakeBackend::Reply::json(500, "{}"),
                                                     FakeBackend::Reply::json(200, R"({"other": 1})")});
    auto p = publish(R"({"id": "u1", "first_name": "Ada"})");
    EXPECT_EQ(p->featureAccess.value(), (std::set<std::string>{"threads"}));
    EXPECT_TRUE(p->hasFeatureAccess(Profile::Feature::threads));
    EXPECT_FALSE(p->hasFeatureAccess(Profile::Feature::displayPrompt));
    EXPECT_TRUE(test::wasLogged(std::nullopt, "user feature access: [\"threads\"]"));

    test::offMain([&] { p->updateFeatureAccess(); });
    EXPECT_EQ(p->featureAccess.value(), (std::set<std::string>{"threads"}));
    EXPECT_TRUE(test::loggedContaining("failed to get feature access for user CloudError: "));
    test::offMain([&] { p->updateFeatureAccess(); });
    EXPECT_TRUE(p->featureAccess.value().empty());
}

TEST_F(ProfileTest, SetAccessPatchesTheWholeSetAndKeepsLocalChangesOnFailure) {
    auto p = publish(R"({"id": "u1", "first_name": "Ada"})");
    test::offMain([&] { p->setAccess(Profile::Feature::threads, true); });
    EXPECT_TRUE(env.backend().requests("/v1/users/u1").empty());

    test::offMain([&] { p->setAccess(Profile::Feature::displayPrompt, true); });
    ASSERT_EQ(env.backend().requests("/v1/users/u1").size(), 1u);
    EXPECT_EQ(env.backend().requests("/v1/users/u1")[0].method, "PATCH");
    EXPECT_EQ(JSON::parse(env.backend().requests("/v1/users/u1")[0].body).description(),
              JSON::parse(R"({"feature_access": ["display_prompt", "threads"]})").description());

    env.backend().on("PATCH", "/v1/users/u1", FakeBackend::Reply::json(500, "{}"));
    test::offMain([&] { p->setAccess(Profile::Feature::threads, false); });
    EXPECT_EQ(p->featureAccess.value(), (std::set<std::string>{"display_prompt"}));
    EXPECT_TRUE(test::loggedContaining("failed to patch user feature access - CloudError: "));
}

TEST_F(ProfileTest, FollowsSignInAndSignOutEmptyingTheFlagsFirst) {
    env.serveUser(std::string(R"({"id": "u1", "first_name": "Ada", "identity_emails": ["dev@)") +
                  AccountsEnvironment::staffDomain + R"("]})");
    env.idp.addUser(std::string("dev@") + AccountsEnvironment::staffDomain, "Secret-1!", true);
    Profile::subscribeToAuthState();
    auto& repo = AuthRepository::shared();
    ASSERT_TRUE(env.await(repo.signin(std::string("dev@") + AccountsEnvironment::staffDomain, "Secret-1!")).has_value());
    auto p = currentProfile();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, "u1");
    EXPECT_EQ(p->email, std::string("dev@") + AccountsEnvironment::staffDomain);
    EXPECT_TRUE(p->hasFeatureAccess(Profile::Feature::threads)); // loaded before it was published
    EXPECT_TRUE(Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings));

    std::atomic<bool> flagSeenWhenEmptied{true};
    auto c = Profile::current().load()->sink([&](const std::shared_ptr<Profile>& now) {
        if (!now) flagSeenWhenEmptied = Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings);
    });
    ASSERT_TRUE(env.await(repo.signOut()).has_value());
    EXPECT_EQ(currentProfile(), nullptr);
    EXPECT_FALSE(flagSeenWhenEmptied.load());
}

// The application replaces the profile from inside the sign-in state's
// subscriber, which cannot wait for the old profile's refetch to end: the
// refetch writes into state that outlives the profile.
TEST_F(ProfileTest, ARefetchUnderWayOutlivesAProfileReplacedFromInsideASubscriber) {
    FakeBackend::Reply slow = FakeBackend::Reply::json(200, R"({"feature_access": ["display_prompt"]})");
    slow.delayMs = 300;
    env.backend().on("GET", "/v1/feature_access",
                     std::vector<FakeBackend::Reply>{FakeBackend::Reply::json(200, R"({"feature_access": ["threads"]})"), slow,
                                                     FakeBackend::Reply::json(200, R"({"feature_access": ["threads"]})")});
    Cloud::shared().serviceAvailable.load()->send(true);
    // The first profile refetches as soon as it subscribes: the backend answers late.
    test::offMain([] { Profile::setCurrent(*UserProfile::fromJSON(JSON::parse(R"({"id": "u1", "first_name": "Ada"})"))); });
    ASSERT_TRUE(test::drainMainQueue([&] { return env.backend().requests("/v1/feature_access").size() >= 2; }));

    PassthroughSubject<int> signedInAgain;
    auto replacing = signedInAgain.sink([](const int&) {
        Profile::setCurrent(*UserProfile::fromJSON(JSON::parse(R"({"id": "u2", "first_name": "Bea"})")));
    });
    test::offMain([&] { signedInAgain.send(1); });
    EXPECT_EQ(currentProfile()->id, "u2");
    // The first profile's refetch ends after it is gone.
    EXPECT_TRUE(test::drainMainQueue([] { return test::loggedContaining("user feature access: [\"display_prompt\"]"); }));
    EXPECT_TRUE(currentProfile()->hasFeatureAccess(Profile::Feature::threads));
    Cloud::shared().serviceAvailable.load()->send(false);
}

TEST(ProfileFeature, RawValuesAreExact) {
    EXPECT_EQ(Profile::featureFromRaw("display_prompt"), Profile::Feature::displayPrompt);
    EXPECT_EQ(Profile::featureFromRaw("opt_out_stream"), Profile::Feature::optOutStream);
    EXPECT_EQ(Profile::featureFromRaw("threads"), Profile::Feature::threads);
    EXPECT_EQ(Profile::featureFromRaw("Threads"), std::nullopt);
}
