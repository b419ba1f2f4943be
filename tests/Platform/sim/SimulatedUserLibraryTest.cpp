#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>

#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedUserLibrary.h"

namespace simulated_user_library_test {

using namespace velmora::platform;
using namespace velmora::platform::sim;

namespace {
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }
} // namespace

TEST(SimulatedUserLibrary, AScenarioPointsTheHomeAtAFixtureFolderAndSetsTheRelease) {
    auto library = SimulatedUserLibrary::install();
    EXPECT_EQ(library->homeDirectory(), std::filesystem::path(QDir::homePath().toStdString()));
    EXPECT_TRUE(library->isSystemAtLeast(13));

    auto& scenario = SimulatedScenario::shared();
    ASSERT_TRUE(scenario.load(json(R"({"userLibrary": {"home": "databases/home", "systemVersion": "12.6.1"}})"), "/fixtures"));
    EXPECT_EQ(UserLibrary::shared()->homeDirectory(), std::filesystem::path("/fixtures/databases/home"));
    EXPECT_EQ(UserLibrary::shared()->applicationSupportDirectory(),
              std::filesystem::path("/fixtures/databases/home/Library/Application Support"));
    EXPECT_EQ(UserLibrary::shared()->systemVersion(), (SystemVersion{12, 6, 1}));
    EXPECT_FALSE(UserLibrary::shared()->isSystemAtLeast(13));
    EXPECT_TRUE(UserLibrary::shared()->isSystemAtLeast(12, 6));

    ASSERT_TRUE(scenario.load(json(R"({"userLibrary": {"home": "/elsewhere"}})"), "/fixtures"));
    EXPECT_EQ(UserLibrary::shared()->homeDirectory(), std::filesystem::path("/elsewhere"));
    EXPECT_EQ(UserLibrary::shared()->systemVersion(), SimulatedUserLibrary::defaultVersion);

    for (const char* bad : {R"({"userLibrary": 3})", R"({"userLibrary": {"home": 3}})", R"({"userLibrary": {"systemVersion": "soon"}})"}) {
        EXPECT_FALSE(scenario.load(json(bad), "/fixtures")) << bad;
    }
    SimulatedDesktop::shared().reset();
    EXPECT_EQ(UserLibrary::shared()->homeDirectory(), std::filesystem::path(QDir::homePath().toStdString()));
}

}  // namespace simulated_user_library_test
