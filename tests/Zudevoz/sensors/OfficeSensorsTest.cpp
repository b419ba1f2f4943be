#include <gtest/gtest.h>

#include "SensorTesting.h"
#include "Zudevoz/sensors/MicrosoftExcel.h"
#include "Zudevoz/sensors/MicrosoftPowerPoint.h"
#include "Zudevoz/sensors/MicrosoftWord.h"

using namespace zudevoz;
using namespace zudevoz::test;

namespace {

template <class S> std::shared_ptr<DOR> read(const AXElement& window) {
    S sensor;
    return sensor.generateDOR(window, 7001).dor();
}

QJsonObject pane(QJsonArray children) { return node("AXScrollArea", {{"identifier", "Document Pane"}}, children); }
QJsonObject layout(QJsonArray children) { return node("AXLayoutArea", {}, children); }

} // namespace

TEST(OfficeSensorsTest, TheFixtureDocuments) {
    struct Case {
        const char* fixture;
        std::function<std::shared_ptr<DOR>(const AXElement&)> read;
        Sensor sensor;
        DOR::DORType type;
        std::string title;
        std::string application;
        std::optional<std::string> extracted;
    };
    const Case cases[] = {
        // The review pane's comment lies outside the document pane.
        {"word", read<MicrosoftWordSensor>, Sensor::word, DOR::DORType::file, "Quarterly report.docx", "com.microsoft.Word",
         "Quarterly report\nRevenue grew 12% on the year.\nOutlook: steady."},
        // A row inside a cell is not a row of the sheet, the formula bar is not
        // in the content area, and a row without text areas gives its blank line.
        {"excel", read<MicrosoftExcelSensor>, Sensor::excel, DOR::DORType::file, "Budget.xlsx", "com.microsoft.Excel",
         "Item Cost\n\nRent 1200 nested\n\n\n\n"},
        {"powerpoint", read<MicrosoftPowerPointSensor>, Sensor::powerpoint, DOR::DORType::abstract, "Presentation1",
         "com.microsoft.Powerpoint", "Slide thumbnails\nSlide 1\nSlide 2\nLaunch plan\nShip in June\nHire two engineers"},
    };
    for (const auto& c : cases) {
        auto dor = c.read(fixtureWindow(c.fixture));
        ASSERT_TRUE(dor) << c.fixture;
        EXPECT_EQ(dor->sensor, c.sensor) << c.fixture;
        EXPECT_EQ(dor->type, c.type) << c.fixture;
        EXPECT_EQ(dor->title, c.title) << c.fixture;
        EXPECT_EQ(dor->application, c.application) << c.fixture;
        EXPECT_EQ(dor->windowId, 7001u) << c.fixture;
        EXPECT_EQ(extracted(dor), *c.extracted) << c.fixture;
        if (c.type == DOR::DORType::file) {
            EXPECT_EQ(dor->deepLink().toLocalFile().toStdString(), "/Users/ana/Documents/" + c.title) << c.fixture;
        }
    }
}

TEST(OfficeSensorsTest, WordStrategies) {
    struct Case {
        const char* name;
        QJsonArray children;
        std::string extracted;
    };
    const Case cases[] = {
        {"a pane without text areas ends the search", {pane({staticText("status")}), layout({textArea("elsewhere")}), textArea("too")}, ""},
        {"layout areas without a pane", {layout({textArea("one")}), node("AXGroup", {}, {layout({textArea("two")})}), textArea("outside")},
         "one\ntwo"},
        {"layout areas without text areas fall through", {layout({staticText("x")}), node("AXGroup", {}, {textArea("loose")})}, "loose"},
        {"every text area of the window, nearest first", {node("AXGroup", {}, {textArea("a")}), textArea(" b ")}, "b\na"},
        {"no text", {staticText("just a label")}, ""},
    };
    for (const auto& c : cases) {
        auto dor = read<MicrosoftWordSensor>(windowWith("com.microsoft.Word", c.children, {{"title", "Doc"}}));
        EXPECT_EQ(extracted(dor), c.extracted) << c.name;
        ASSERT_TRUE(dor && dor->data["extracted"].exists()) << c.name;
    }
}

TEST(OfficeSensorsTest, DefaultTitlesOfUntitledWindows) {
    const auto window = [] { return windowWith("com.microsoft.Word", {textArea("x")}); };
    EXPECT_EQ(read<MicrosoftWordSensor>(window())->title, "Microsoft Word");
    EXPECT_EQ(read<MicrosoftExcelSensor>(windowWith("com.microsoft.Excel", {}))->title, "Excel");
    EXPECT_EQ(read<MicrosoftPowerPointSensor>(windowWith("com.microsoft.Powerpoint", {}))->title, "PowerPoint");
    // An application the workspace does not know, without a saved document: no record.
    MicrosoftWordSensor sensor;
    EXPECT_TRUE(std::holds_alternative<SensorResult::Failed>(
        sensor.generateDOR(windowWith("com.microsoft.Word", {textArea("x")}, {}, /*installed=*/false), 7001).value));
}

TEST(OfficeSensorsTest, ExcelWithoutContentHasNoText) {
    const QJsonArray cases[] = {
        {textArea("no content area")},
        {node("AXGroup", {{"title", "Content Area"}}, {node("AXTable", {}, {node("AXCell", {}, {node("AXRow", {}, {textArea("x")})})})})},
    };
    for (const auto& children : cases) {
        auto dor = read<MicrosoftExcelSensor>(windowWith("com.microsoft.Excel", children, {{"title", "Sheet"}}));
        ASSERT_TRUE(dor);
        EXPECT_FALSE(dor->data["extracted"].exists());
    }
}

TEST(OfficeSensorsTest, PowerPointReadsOnlyTheFirstFiftyOneChildrenAndAHundredElements) {
    QJsonArray many;
    for (int i = 0; i < 60; ++i) many.append(staticText(QString("t%1").arg(i)));
    auto text = extracted(read<MicrosoftPowerPointSensor>(windowWith("com.microsoft.Powerpoint", {node("AXGroup", {}, many)})));
    EXPECT_NE(text.find("\nt50"), std::string::npos);
    EXPECT_EQ(text.find("t51"), std::string::npos);

    QJsonArray groups;
    for (int g = 0; g < 20; ++g) {
        QJsonArray texts;
        for (int i = 0; i < 10; ++i) texts.append(staticText(QString("g%1-%2").arg(g).arg(i)));
        groups.append(node("AXGroup", {}, texts));
    }
    text = extracted(read<MicrosoftPowerPointSensor>(windowWith("com.microsoft.Powerpoint", groups)));
    // 20 groups and then 80 texts in breadth-first order make the hundred results.
    EXPECT_NE(text.find("g7-9"), std::string::npos);
    EXPECT_EQ(text.find("g8-0"), std::string::npos);
}
