#include <gtest/gtest.h>

#include <set>

#include "Platform/Bundle.h"
#include "VelmoraKit/system/KnownAppIds.h"

using velmora::getAppName;
using velmora::KnownAppIds;

namespace {

TEST(KnownAppIds, DisplayNamesByExactBundleIdentifier) {
    const struct {
        std::string bundleIdentifier;
        std::optional<std::string> name;
    } cases[] = {
        {"com.google.Chrome", "Chrome"},
        {"us.zoom.xos", "Zoom"},
        {"com.apple.Safari", "AppleSafari"},
        {"com.microsoft.teams2", "MicrosoftTeams2"},
        {"com.sublimetext.4", "Sublime"},
        {"velmora_unknown", "Unknown"},
        {velmora::platform::Bundle::identifier(), "Velmora"},
        {velmora::platform::Bundle::identifier() + ".dev", "VelmoraDev"},
        {"com.google.chrome", std::nullopt},
        {"com.apple.Safari ", std::nullopt},
        {"org.videolan.vlc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(getAppName(c.bundleIdentifier), c.name) << c.bundleIdentifier;
}

TEST(KnownAppIds, TableIsCompleteOrderedAndWithoutDuplicates) {
    const auto all = velmora::allCases<KnownAppIds>();
    ASSERT_EQ(all.size(), 67u);
    EXPECT_EQ(all.front(), KnownAppIds::AppleFinder);
    EXPECT_EQ(velmora::rawValue(all[27]), velmora::platform::Bundle::identifier());
    EXPECT_EQ(all[51], KnownAppIds::Unknown);
    EXPECT_EQ(velmora::rawValue(all.back()), "com.sublimetext.4");
    std::set<std::string_view> identifiers;
    for (auto app : all) {
        identifiers.insert(velmora::rawValue(app));
        EXPECT_EQ(velmora::fromRaw<KnownAppIds>(velmora::rawValue(app)), app);
    }
    EXPECT_EQ(identifiers.size(), all.size());
    EXPECT_EQ(velmora::rawValue(KnownAppIds::MicrosoftPowerPoint), "com.microsoft.Powerpoint");
    EXPECT_EQ(velmora::rawValue(KnownAppIds::DashLane), "com.dashlane.dashlanephonefinal");
}

} // namespace
