#include <gtest/gtest.h>

#include "SensorTesting.h"
#include "Zudevoz/sensors/KeynoteSensor.h"
#include "Zudevoz/sensors/NumbersSensor.h"
#include "Zudevoz/sensors/PagesSensor.h"

using namespace zudevoz;
using namespace zudevoz::test;

namespace {

template <class S> std::shared_ptr<DOR> read(const AXElement& window) {
    S sensor;
    return sensor.generateDOR(window, 7001).dor();
}
using Reader = std::function<std::shared_ptr<DOR>(const AXElement&)>;

QJsonObject row(QJsonArray cells) { return node("AXRow", {}, cells); }
QJsonObject cell(const QString& title) { return node("AXCell", {{"title", title}}); }

} // namespace

TEST(IWorkSensorsTest, TheFixtureDocuments) {
    struct Case {
        const char* fixture;
        Reader read;
        Sensor sensor;
        DOR::DORType type;
        std::string title;
        std::string application;
        std::string extracted;
    };
    const Case cases[] = {
        {"pages", read<PagesSensor>, Sensor::pages, DOR::DORType::file, "Essay.pages", "com.apple.iWork.Pages",
         "On Walking\nWalking is the best way to think."},
        {"numbers", read<NumbersSensor>, Sensor::numbers, DOR::DORType::abstract, "Untitled", "com.apple.iWork.Numbers",
         "Item, Cost, \nRent, \n\nPaid, \n\n"},
        {"keynote", read<KeynoteSensor>, Sensor::keynote, DOR::DORType::file, "Roadmap.key", "com.apple.iWork.Keynote",
         "Slides: Roadmap 2025\nGoals\n\n"},
    };
    for (const auto& c : cases) {
        auto dor = c.read(fixtureWindow(c.fixture));
        ASSERT_TRUE(dor) << c.fixture;
        EXPECT_EQ(dor->sensor, c.sensor) << c.fixture;
        EXPECT_EQ(dor->type, c.type) << c.fixture;
        EXPECT_EQ(dor->title, c.title) << c.fixture;
        EXPECT_EQ(dor->application, c.application) << c.fixture;
        EXPECT_EQ(extracted(dor), c.extracted) << c.fixture;
    }
    EXPECT_EQ(std::string(rawValue(Sensor::numbers)), "NumberSensor");
}

TEST(IWorkSensorsTest, HowTheTextsAreAssembled) {
    struct Case {
        const char* name;
        Reader read;
        const char* bundle;
        QJsonArray children;
        std::string extracted;
    };
    const Case cases[] = {
        {"pages: text areas run together", read<PagesSensor>, "com.apple.iWork.Pages",
         {textArea("Hello"), node("AXGroup", {}, {textArea("World")}), node("AXTextArea")}, "HelloWorld"},
        {"pages: nothing", read<PagesSensor>, "com.apple.iWork.Pages", {staticText("label")}, ""},
        {"numbers: empty cells add nothing", read<NumbersSensor>, "com.apple.iWork.Numbers",
         {node("AXTable", {}, {row({cell("A"), cell("B"), cell("")})})}, "A, B, \n\n"},
        {"numbers: a row without cells still ends its line", read<NumbersSensor>, "com.apple.iWork.Numbers",
         {node("AXTable", {}, {row({}), row({cell("x")})})}, "\nx, \n\n"},
        {"numbers: no tables", read<NumbersSensor>, "com.apple.iWork.Numbers", {staticText("x")}, ""},
        {"numbers: a table whose rows cannot be read", read<NumbersSensor>, "com.apple.iWork.Numbers", {node("AXTable")}, "\n"},
        {"keynote: rows without text", read<KeynoteSensor>, "com.apple.iWork.Keynote",
         {node("AXOutline", {}, {node("AXRow"), node("AXRow"), node("AXRow")})}, "Slides: \n\n\n"},
        {"keynote: only the first outline", read<KeynoteSensor>, "com.apple.iWork.Keynote",
         {node("AXOutline", {}, {node("AXRow", {{"value", "One"}})}), node("AXOutline", {}, {node("AXRow", {{"value", "Two"}})})},
         "Slides: One"},
        {"keynote: no outline", read<KeynoteSensor>, "com.apple.iWork.Keynote", {staticText("x")}, ""},
    };
    for (const auto& c : cases) {
        auto dor = c.read(windowWith(c.bundle, c.children, {{"title", "Doc"}}));
        EXPECT_EQ(extracted(dor), c.extracted) << c.name;
    }
}

TEST(IWorkSensorsTest, DefaultTitles) {
    EXPECT_EQ(read<PagesSensor>(windowWith("com.apple.iWork.Pages", {}))->title, "Pages");
    EXPECT_EQ(read<NumbersSensor>(windowWith("com.apple.iWork.Numbers", {}))->title, "Numbers");
    EXPECT_EQ(read<KeynoteSensor>(windowWith("com.apple.iWork.Keynote", {}))->title, "Keynote");
}
