#include <gtest/gtest.h>

#include <QJsonDocument>

#include "SensorTesting.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::platform::sim::SimulatedScenario;

namespace {

class AppSensorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Zudevoz::shared().waitUntilIdle();
        DORManager::waitUntilIdle();
    }
    void TearDown() override {
        Zudevoz::shared().waitUntilIdle();
        DORManager::waitUntilIdle();
    }
    // The fixture's application in front, its window read by the capture engine.
    std::shared_ptr<DOR> frontmostRecordOf(const std::string& fixture, std::initializer_list<const char*> events = {}) {
        fixtureWindow(fixture);
        for (const char* e : events) EXPECT_TRUE(SimulatedScenario::shared().apply(QJsonDocument::fromJson(e).object())) << e;
        DORManager::focus(nullptr);
        EXPECT_TRUE(Zudevoz::shared().updateFrontmostDOR()) << fixture;
        return DORManager::frontmostDOR();
    }

    // Nobody signed in: extraction runs all the same, and nothing is uploaded.
    CaptureEnvironment env{std::nullopt, /*signedIn=*/false};
};

} // namespace

TEST_F(AppSensorsTest, EachApplicationIsReadByItsOwnSensor) {
    const std::pair<const char*, Sensor> cases[] = {
        {"notion", Sensor::notion},   {"word", Sensor::word},         {"excel", Sensor::excel}, {"powerpoint", Sensor::powerpoint},
        {"pages", Sensor::pages},     {"numbers", Sensor::numbers},   {"keynote", Sensor::keynote},
        {"notes", Sensor::notes},     {"vscode", Sensor::vscode},
        // Contacts has no entry of its own: the generic sensor reads it.
        {"contacts", Sensor::generic},
    };
    for (const auto& [fixture, sensor] : cases) {
        auto dor = frontmostRecordOf(fixture);
        ASSERT_TRUE(dor) << fixture;
        EXPECT_EQ(dor->sensor, sensor) << fixture;
    }
}

TEST_F(AppSensorsTest, AFailingOrDeferringSensorHandsTheWindowToTheGenericSensor) {
    auto dor = frontmostRecordOf("notion", {R"({"event": "set", "ref": "notion.window", "attribute": "AXTitle", "value": null})"});
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->sensor, Sensor::generic);
    EXPECT_EQ(dor->title, "notion.id");
    EXPECT_TRUE(velmora::test::wasLogged("noTitle", "couldn't get title for notion window"));
    EXPECT_TRUE(velmora::test::loggedContaining("sensor_failed:notion.id"));

    dor = frontmostRecordOf("notes", {R"({"event": "set", "ref": "notes.text", "attribute": "AXValue", "value": "  \n "})"});
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->sensor, Sensor::generic);
    EXPECT_EQ(dor->title, "Notes");
    EXPECT_TRUE(velmora::test::loggedContaining("sensor_fallback:com.apple.Notes"));
}
