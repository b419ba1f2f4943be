// Per-user feature flags: the stable hash, the conditions and the cache.
#include <gtest/gtest.h>

#include <cmath>

#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"
#include "support/AccountsEnvironment.h"

using namespace velmora;
using Kind = Gatekeeper::Condition::Kind;
using velmora::test::AccountsEnvironment;

namespace {

class GatekeeperTest : public ::testing::Test {
protected:
    AccountsEnvironment env; // config with the staff domain; a backend for the profiles' requests

    std::shared_ptr<Profile> profile(std::string id, std::optional<std::string> email, bool dogfood = false) {
        return test::offMain([&] {
            return std::make_shared<Profile>(id, "A", std::nullopt, std::nullopt, email, "A", std::nullopt, dogfood);
        });
    }
};

} // namespace

TEST(GatekeeperHash, StableValuesAndTheBucketExample) {
    EXPECT_EQ(Gatekeeper::consistentHash(""), 5381u);
    EXPECT_EQ(Gatekeeper::consistentHash("abc"), 11023925981u);
    EXPECT_EQ(Gatekeeper::consistentHash("beta_software"), 7926679520116311761u);
    // Long texts mask before multiplying instead of overflowing into a seed-like mess.
    EXPECT_EQ(Gatekeeper::consistentHash(std::string(200, 'x')), Gatekeeper::consistentHash(std::string(200, 'x')));
}

TEST_F(GatekeeperTest, BucketIsComparedInclusively) {
    auto user = profile("abc", "x@example.com");
    const std::vector<Gatekeeper::Group> admitted{{Gatekeeper::Condition::of(Kind::everyone), 0.37742}};
    const std::vector<Gatekeeper::Group> justShort{{Gatekeeper::Condition::of(Kind::everyone), 0.37741}};
    const std::vector<Gatekeeper::Group> notANumber{{Gatekeeper::Condition::of(Kind::everyone), std::nan("")}};
    EXPECT_TRUE(Gatekeeper::isEnabled(admitted, "beta_software", *user));
    EXPECT_FALSE(Gatekeeper::isEnabled(justShort, "beta_software", *user));
    EXPECT_FALSE(Gatekeeper::isEnabled(notANumber, "beta_software", *user));
    // The first admitting group decides, even when its share leaves the user out.
    const std::vector<Gatekeeper::Group> firstWins{{Gatekeeper::Condition::of(Kind::everyone), 0.1},
                                                   {Gatekeeper::Condition::of(Kind::everyone), 1.0}};
    EXPECT_FALSE(Gatekeeper::isEnabled(firstWins, "beta_software", *user));
}

TEST_F(GatekeeperTest, ConditionsAdmit) {
    const std::string staff = std::string("a@") + AccountsEnvironment::staffDomain;
    struct Case {
        Gatekeeper::Condition condition;
        std::optional<std::string> email;
        bool dogfood;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {Gatekeeper::Condition::of(Kind::employee), staff, false, true},
        {Gatekeeper::Condition::of(Kind::employee), "a@VELMORA.TEST", false, true},
        {Gatekeeper::Condition::of(Kind::employee), staff + ".evil.example", false, false},
        {Gatekeeper::Condition::of(Kind::employee), "a@sub.velmora.test", false, false},
        {Gatekeeper::Condition::of(Kind::employee), std::nullopt, false, false},
        {Gatekeeper::Condition::of(Kind::listed_user), std::nullopt, false, false},
        {Gatekeeper::Condition::of(Kind::partner_domain), std::nullopt, false, false},
        {Gatekeeper::Condition::of(Kind::dogfood_opt_in), std::nullopt, true, true},
        {Gatekeeper::Condition::of(Kind::dogfood_opt_in), std::nullopt, false, false},
        {Gatekeeper::Condition::of(Kind::debug_build), staff, true, false},
        {Gatekeeper::Condition::any({}), staff, true, false},
        {Gatekeeper::Condition::any({Gatekeeper::Condition::of(Kind::none), Gatekeeper::Condition::of(Kind::everyone)}),
         std::nullopt, false, true},
        {Gatekeeper::Condition::any({Gatekeeper::Condition::any({Gatekeeper::Condition::of(Kind::employee)})}), staff,
         false, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto user = profile("u1", cases[i].email, cases[i].dogfood);
        EXPECT_EQ(cases[i].condition.allow(*user), cases[i].admitted) << "case " << i;
    }
}

TEST_F(GatekeeperTest, AnswersFollowTheCurrentProfileUntilSignOut) {
    auto subject = Profile::current().load();
    EXPECT_FALSE(Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings));

    subject->send(profile("staff-1", std::string("dev@") + AccountsEnvironment::staffDomain));
    for (auto f : {Gatekeeper::Feature::internal_settings, Gatekeeper::Feature::dor_inspector,
                   Gatekeeper::Feature::debug_accessibility, Gatekeeper::Feature::beta_software,
                   Gatekeeper::Feature::toggle_auto_update}) {
        EXPECT_TRUE(Gatekeeper::isEnabled(f)) << Gatekeeper::name(f);
    }
    // Cached: another profile without a reset still gets the first answer.
    subject->send(profile("other", "someone@example.com"));
    EXPECT_TRUE(Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings));
    Gatekeeper::reset();
    EXPECT_FALSE(Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings));
}
