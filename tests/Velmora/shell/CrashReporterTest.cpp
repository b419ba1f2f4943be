#include <gtest/gtest.h>

#include "Platform/sim/SimulatedCrashReporting.h"
#include "Velmora/shell/CrashReporter.h"
#include "VelmoraKit/accounts/Profile.h"
#include "support/CloudTestSupport.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using platform::sim::SimulatedCrashReporting;

namespace {

UserProfile ada() {
    UserProfile p;
    p.id = "u1";
    p.name = "Ada Lovelace";
    p.identityEmails = std::vector<std::string>{"ada@example.com"};
    p.primaryEmail = "ada@example.com";
    return p;
}

TEST(CrashReporter, StartsWithItsSettingsAndLogsWhatTheLastRunLeft) {
    auto reporting = SimulatedCrashReporting::install();
    reporting->setLastRun(platform::LastRunInfo{true, true, 2});
    app::CrashReporter::shared().start();
    const auto started = reporting->started();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->appHangThresholdMillis, 10000);
    EXPECT_EQ(started->launchDurationMillis, 0);
    EXPECT_TRUE(started->reportBackgroundAppHangs);
    EXPECT_EQ(started->plugins, std::vector<std::string>{"network-breadcrumbs"});
    EXPECT_TRUE(wasLogged("startAfterCrash", "velmora starting after crash"));
    EXPECT_TRUE(wasLogged("crashedDuringLaunch", "velmora starting after 2 consecutive launch crashes"));
    EXPECT_FALSE(reporting->launchCompleted());
    app::CrashReporter::shared().markLaunchCompleted();
    EXPECT_TRUE(reporting->launchCompleted());
}

TEST(CrashReporter, FollowsTheProfileNotItsLaterFeatureChanges) {
    CloudEnvironment env;
    env.backend.on("GET", "/v1/feature_access", FakeBackend::Reply::json(200, R"({"feature_access": ["threads", "optOutStream"]})"));
    env.auth->signIn();
    auto reporting = SimulatedCrashReporting::install();
    app::CrashReporter::shared().start();
    EXPECT_FALSE(reporting->user());

    offMain([] { Profile::setCurrent(ada()); });
    EXPECT_EQ(reporting->user(), (SimulatedCrashReporting::User{"u1", "ada@example.com", "Ada Lovelace"}));
    EXPECT_EQ(reporting->featureFlags(), (std::vector<std::string>{"optOutStream", "threads"}));

    // A feature gained later reaches the reporter only with the next profile.
    Profile::current().load()->value()->featureAccess.send({"threads", "optOutStream", "displayPrompt"});
    EXPECT_EQ(reporting->featureFlags().size(), 2u);

    // Signing out clears the flags and keeps the last identity.
    Profile::current().load()->send(nullptr);
    EXPECT_TRUE(reporting->featureFlags().empty());
    EXPECT_TRUE(reporting->user());
}

} // namespace
