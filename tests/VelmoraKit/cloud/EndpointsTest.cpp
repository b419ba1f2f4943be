#include "VelmoraKit/cloud/Endpoints.h"
#include "VelmoraKit/cloud/NumberExtensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace velmora;
using namespace velmora::cloud;

TEST(EndpointsTest, RawValuesRoundTripAndAreDistinct) {
    std::set<std::string_view> seen;
    for (int i = 0; i < endpointsCount; ++i) {
        const auto e = static_cast<Endpoints>(i);
        EXPECT_EQ(fromRaw<Endpoints>(rawValue(e)), e) << rawValue(e);
        EXPECT_TRUE(seen.insert(rawValue(e)).second) << rawValue(e);
    }
    EXPECT_EQ(rawValue(Endpoints::ping), "/ping");
    EXPECT_EQ(rawValue(Endpoints::root), "/v1/");
    EXPECT_EQ(rawValue(Endpoints::getShareable), "/share");
    EXPECT_EQ(rawValue(Endpoints::learnVelmora), "/v1/tutorial_step");
    EXPECT_EQ(fromRaw<Endpoints>("/v1/thread"), Endpoints::thread);
    EXPECT_EQ(fromRaw<Endpoints>("/v1/threads"), std::nullopt);
}

TEST(EndpointsTest, StreamTypesAndPriorities) {
    EXPECT_EQ(rawValue(StreamType::ask), "ask_velmora_response");
    EXPECT_EQ(rawValue(StreamType::threads), "group_thread_response");
    EXPECT_EQ(fromRaw<StreamType>("zidozeriv"), StreamType::zidozeriv);
    EXPECT_EQ(fromRaw<StreamType>("message"), std::nullopt);
    EXPECT_EQ(fromRaw<Priority>("medium"), Priority::medium);
    EXPECT_EQ(fromRaw<Priority>("Medium"), std::nullopt);
}

TEST(NumberExtensionsTest, PrettyDescription) {
    const std::pair<double, const char*> cases[] = {
        {59.9, "00:59"}, {61, "01:01"}, {3600, "01:00:00"}, {3725, "01:02:05"}, {-5, "00:-05"},
        {3599.99, "59:59"}, {-3600, "-01:00:00"}, {0, "00:00"}, {360000, "100:00:00"},
        {std::nan(""), "00:00"}, {1e300, "2562047788015215:30:07"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(prettyDescription(value), text) << value;
}

TEST(NumberExtensionsTest, TimesRunsTheActionExactlyCountTimes) {
    for (auto [count, expected] : {std::pair{0, 0}, {-3, 0}, {3, 3}}) {
        int runs = 0;
        times(count, [&] { ++runs; });
        EXPECT_EQ(runs, expected) << count;
    }
}
