#include <gtest/gtest.h>

#include "SensorTesting.h"
#include "Zudevoz/sensors/NotionSensor.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using namespace zudevoz::test;

namespace {

SensorResult readNotion(const AXElement& window) {
    NotionSensor sensor;
    return sensor.generateDOR(window, 7001);
}

QJsonObject editable(QJsonArray children, QJsonArray classes = {"whenContentEditable"}) {
    return node("AXGroup", {{"domClassList", classes}}, children);
}
QJsonObject landmark(const char* subrole, QJsonArray children) { return node("AXGroup", {{"subrole", subrole}}, children); }
QJsonObject webArea(const QString& title, QJsonArray children, const QString& url = "https://www.notion.so/page-1") {
    QJsonObject area{{"title", title}};
    if (!url.isEmpty()) area["url"] = url;
    return node("AXWebArea", area, children);
}

} // namespace

TEST(NotionSensorTest, ThePageOfTheFixtureWindow) {
    auto dor = readNotion(fixtureWindow("notion")).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->type, DOR::DORType::abstract);
    EXPECT_EQ(dor->title, "Trip planning");
    EXPECT_EQ(dor->application, "notion.id");
    EXPECT_EQ(dor->windowId, 7001u);
    EXPECT_EQ(dor->sensor, Sensor::notion);
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "https://www.notion.so/Trip-planning-83c75a39e2d84a6b");
    // The text area's value carries its static texts once; the sidebar, the
    // breadcrumb and the empty block's placeholder stay out.
    EXPECT_EQ(extracted(dor), "Trip planning\nPack light\nBring the passport\nFlights booked for May.");
    EXPECT_FALSE(dor->contentType);
    EXPECT_FALSE(dor->itemType);
}

TEST(NotionSensorTest, WhatThePageTextIsMadeOf) {
    struct Case {
        const char* name;
        QJsonArray pageChildren;
        std::string extracted;
    };
    const Case cases[] = {
        {"only the placeholder", {editable({landmark("AXLandmarkMain", {staticText("Type '/' for commands")})})}, "Plan"},
        {"no main landmark", {editable({landmark("AXLandmarkNavigation", {staticText("crumbs")})})}, "Plan"},
        {"an editable region inside the sidebar is never read",
         {node("AXGroup", {{"domClassList", QJsonArray{"notion-sidebar-container"}}},
               {editable({landmark("AXLandmarkMain", {staticText("Private")})})}),
          editable({landmark("AXLandmarkMain", {staticText("Body")})})},
         "Plan\nBody"},
        // A static text whose container has a role the system does not know is not read.
        {"static text under an unknown role",
         {editable({landmark("AXLandmarkMain", {node("AXHeading", {}, {staticText("Heading")}), staticText("Body")})})}, "Plan\nBody"},
        {"the placeholder inside a sentence is cut out",
         {editable({landmark("AXLandmarkMain", {staticText("  Type '/' for commands then press enter  ")})})}, "Plan\n then press enter"},
    };
    for (const auto& c : cases) {
        auto dor = readNotion(windowWith("notion.id", {webArea("Plan", c.pageChildren)}, {{"title", "Plan"}})).dor();
        EXPECT_EQ(extracted(dor), c.extracted) << c.name;
    }
}

TEST(NotionSensorTest, TheNearestWebAreaTitledLikeTheWindowGivesTheLink) {
    const QJsonArray body{editable({landmark("AXLandmarkMain", {staticText("x")})})};
    auto dor = readNotion(windowWith("notion.id",
                                     {node("AXGroup", {}, {webArea("Plan", {}, "https://www.notion.so/deeper")}),
                                      webArea("Other", body, "https://www.notion.so/other"), webArea("Plan", body, "https://www.notion.so/near")},
                                     {{"title", "Plan"}}))
                   .dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "https://www.notion.so/near");
}

TEST(NotionSensorTest, FailuresAndTheirKeys) {
    const QJsonArray body{editable({landmark("AXLandmarkMain", {staticText("x")})})};
    struct Case {
        const char* name;
        QJsonArray children;
        QJsonObject window;
        std::optional<std::string> key;
        std::string message;
    };
    const Case cases[] = {
        {"untitled window", {webArea("Plan", body)}, {}, "noTitle", "couldn't get title for notion window"},
        {"no web area of that title", {webArea("Elsewhere", body)}, {{"title", "Plan"}}, "noContent", "could not get content web area"},
        {"web area without address", {webArea("Plan", body, "")}, {{"title", "Plan"}}, "noDeepLink",
         "failed to fetch deep link for nxotion app Plan"},
        {"no editable region", {webArea("Plan", {landmark("AXLandmarkMain", {staticText("x")})})}, {{"title", "Plan"}}, std::nullopt, ""},
        {"an editable region without children", {webArea("Plan", {editable({})})}, {{"title", "Plan"}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        velmora::Logger::shared().resetForTesting();
        const auto result = readNotion(windowWith("notion.id", c.children, c.window));
        EXPECT_TRUE(std::holds_alternative<SensorResult::Failed>(result.value)) << c.name;
        if (c.key) {
            EXPECT_TRUE(velmora::test::wasLogged(*c.key, c.message)) << c.name;
        } else {
            EXPECT_TRUE(velmora::Log::recentMessages().empty()) << c.name;
        }
    }
}
