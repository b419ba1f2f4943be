#include <gtest/gtest.h>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Profile.h"

using velmora::AuthRepository;
using velmora::AuthState;
using velmora::Profile;

namespace {

TEST(AuthRepository, NobodyIsSignedInAtCreation) {
    auto& repository = AuthRepository::shared();
    EXPECT_EQ(repository.authState.value(), AuthState::notSignedIn());
    EXPECT_FALSE(repository.authState.value().isSignedIn());
    repository.authState.send(AuthState::signedIn());
    EXPECT_TRUE(AuthRepository::shared().authState.value().isSignedIn());
}

TEST(Profile, AbsentUntilSomeoneSignsIn) {
    auto subject = Profile::current().load();
    EXPECT_EQ(subject->value(), std::nullopt);
    subject->send(Profile{"ada@example.com"});
    EXPECT_EQ(Profile::current().load()->value()->email, "ada@example.com");
}

} // namespace
