// Loading states compare by case only; error messages are all distinct.
#include <gtest/gtest.h>

#include "VelmoraKit/accounts/GenericLoadingState.h"

namespace loading_state_test {

using namespace velmora;

using State = GenericLoadingState<void, std::string>;

TEST(LoadingState, EqualityIgnoresErrorsAndFinishedCoversBothEnds) {
    EXPECT_EQ(State::error("boom"), State::error());
    EXPECT_EQ(State::error("a"), State::error("b"));
    EXPECT_EQ(State::idle(), State::idle());
    EXPECT_EQ(State::backgroundLoading(), State::backgroundLoading());
    EXPECT_NE(State::loading(), State::backgroundLoading());
    EXPECT_NE(State::success(), State::error());

    EXPECT_TRUE(State::success().finishedLoading());
    EXPECT_TRUE(State::error().finishedLoading());
    EXPECT_FALSE(State::loading().finishedLoading());
    EXPECT_FALSE(State::idle().finishedLoading());
    EXPECT_FALSE(State::backgroundLoading().finishedLoading());

    using Valued = GenericLoadingState<int, std::string>;
    EXPECT_EQ(Valued::success(3).get<Valued::Success>()->value, 3);
}

TEST(LoadingState, ErrorMessagesOfTheSameTextAreDifferentMessages) {
    const ErrorMessage a("Error", "text");
    const ErrorMessage b("Error", "text");
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
}

}  // namespace loading_state_test
