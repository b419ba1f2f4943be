#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/Meeting.h"
#include "support/TempDir.h"

using namespace velmora;
using Platform = Meeting::Platform;

TEST(MeetingPlatform, TableOrderAndRawValues) {
    const auto& cases = Platform::allCases();
    ASSERT_EQ(cases.size(), 16u);
    const char* raws[] = {"all",          "zoom",           "brave",           "brave_beta",
                          "google_chrome", "google_chrome_beta", "microsoft_edge", "microsoft_edge_beta",
                          "apple_safari", "slack",          "facetime",        "microsoft_teams",
                          "microsoft_teams2", "whatsapp",   "arc",             "gmeet"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].rawValue(), raws[i]);
        EXPECT_EQ(Platform::fromRaw(raws[i]), cases[i]);
    }
    EXPECT_EQ(Platform::fromRaw("safari"), std::nullopt);
    EXPECT_EQ(Platform::fromRaw("Zoom"), std::nullopt);
    EXPECT_EQ(Platform(Platform::apple_safari).fullName(), "Safari");
    EXPECT_EQ(Platform(Platform::all).fullName(), "All Audio");
    EXPECT_EQ(Platform(Platform::gmeet).fullName(), "Google Meet");
    EXPECT_EQ(Platform(Platform::all).bundleIdentifier(), std::nullopt);
    EXPECT_EQ(Platform(Platform::gmeet).bundleIdentifier(), std::nullopt);
}

TEST(MeetingPlatform, LookUpByBundleIdentifierIsExact) {
    const std::pair<const char*, std::optional<Platform>> table[] = {
        {"com.google.Chrome", Platform::google_chrome},
        {"com.google.chrome", std::nullopt},
        {"com.google.Chrome.beta", Platform::google_chrome_beta},
        {"com.brave.Browser.beta", Platform::brave_beta},
        {"com.microsoft.edgemac.Beta", Platform::microsoft_edge_beta},
        {"com.microsoft.edgemac.beta", std::nullopt},
        {"com.microsoft.teams2", Platform::microsoft_teams2},
        {"us.zoom.xos", Platform::zoom},
        {"company.thebrowser.Browser", Platform::arc},
        {" us.zoom.xos", std::nullopt},
        {"", std::nullopt},
        {"org.mozilla.firefox", std::nullopt},
    };
    for (const auto& [id, expected] : table) EXPECT_EQ(Platform::with(id), expected) << id;
}

TEST(MeetingPlatform, TeamsCasesShareNamesButNotIdentity) {
    const Platform teams = Platform::microsoft_teams;
    const Platform teams2 = Platform::microsoft_teams2;
    EXPECT_EQ(teams.fullName(), teams2.fullName());
    EXPECT_EQ(teams.iconName(), teams2.iconName());
    EXPECT_EQ(teams.placeholderName(), teams2.placeholderName());
    EXPECT_NE(teams, teams2);
    EXPECT_NE(std::hash<Platform>{}(teams), std::hash<Platform>{}(teams2));
    std::unordered_set<Platform> all(Platform::allCases().begin(), Platform::allCases().end());
    EXPECT_EQ(all.size(), 16u);
}

TEST(MeetingPlatform, JSONFormIsTheRawValue) {
    EXPECT_EQ(encode(Platform(Platform::gmeet)), JSON("gmeet"));
    EXPECT_EQ(decode<Platform>(JSON("apple_safari")), Platform(Platform::apple_safari));
    EXPECT_FALSE(decode<Platform>(JSON("google_meet")).has_value());
    EXPECT_FALSE(decode<Platform>(JSON(3)).has_value());
}

TEST(MeetingPlatform, ImagesFallBackToTheGenericOnes) {
    test::TempDir resources;
    std::filesystem::create_directories(resources / "images");
    resources.write("images/zoom.png", "png");
    resources.write("images/generic-platform.png", "png");
    resources.write("images/all_audio_placeholder.png", "png");
    platform::Bundle::setResourcesDirectory(resources.path());

    EXPECT_EQ(Platform(Platform::zoom).icon(), resources / "images/zoom.png");
    EXPECT_EQ(Platform(Platform::slack).icon(), resources / "images/generic-platform.png");
    EXPECT_EQ(Platform(Platform::zoom).placeholder(), resources / "images/all_audio_placeholder.png");
    EXPECT_EQ(Platform(Platform::arc).iconName(), "generic-platform");
    EXPECT_EQ(Platform(Platform::arc).placeholderName(), "all_audio_placeholder");
    EXPECT_EQ(Platform(Platform::gmeet).placeholderName(), "google_meet_placeholder");

    // Looked up afresh: an image shipped later is found.
    resources.write("images/slack.png", "png");
    EXPECT_EQ(Platform(Platform::slack).icon(), resources / "images/slack.png");

    std::filesystem::remove(resources / "images/generic-platform.png");
    EXPECT_EQ(Platform(Platform::whatsapp).icon(), std::nullopt);
    platform::Bundle::setResourcesDirectory(std::nullopt);
}
