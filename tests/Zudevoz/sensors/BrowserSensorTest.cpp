#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Platform/sim/SimulatedScenario.h"
#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/events/Events.h"
#include "Zudevoz/sensors/BrowserSensor.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::platform::sim::SimulatedScenario;

namespace {

// One browser with one window (number 900) whose element is `element`.
AXElement windowOf(const std::string& bundleId, const std::string& title, const QJsonObject& element) {
    QJsonObject window{{"number", 900}, {"title", QString::fromStdString(title)}, {"element", element},
                       {"bounds", QJsonObject{{"x", 0}, {"y", 25}, {"width", 1200}, {"height", 800}}}};
    QJsonObject app{{"bundleIdentifier", QString::fromStdString(bundleId)}, {"pid", 4800}, {"name", "Browser"}, {"active", true},
                    {"windows", QJsonArray{window}}};
    auto loaded = SimulatedScenario::shared().load(QJsonObject{{"applications", QJsonArray{app}}});
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    return AXElement(*SimulatedScenario::shared().windowElement(900));
}

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// A page with a browser view, its web area and two lines of text.
const char* page = R"({"children": [
    {"role": "AXGroup", "children": [{"role": "AXToolbar", "children": [{"role": "AXButton", "help": "Reload this page"}]}]},
    {"role": "AXGroup", "domClassList": ["BrowserView"], "children": [
        {"role": "AXWebArea", "description": "Release notes", "url": "https://velmora.example.com/releases", "children": [
            {"role": "AXStaticText", "value": "Release notes"},
            {"role": "AXGroup", "children": [{"role": "AXStaticText", "value": "Version 2.4 brings faster search."}]}]}]}]})";

} // namespace

TEST(BrowserSensorTest, APageBecomesAnAbstractRecordOfItsTitleAddressAndText) {
    BrowserSensor sensor("com.google.Chrome");
    const auto result = sensor.generateDOR(windowOf("com.google.Chrome", "Release notes - Google Chrome", json(page)), 900);
    const auto dor = result.dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->title, "Release notes");
    EXPECT_EQ(dor->type, DOR::DORType::abstract);
    EXPECT_EQ(dor->application, "com.google.Chrome");
    EXPECT_EQ(dor->windowId, 900u);
    EXPECT_EQ(dor->deepLink(), QUrl("https://velmora.example.com/releases"));
    EXPECT_EQ(dor->sensor, Sensor::browserNative);
    EXPECT_EQ(dor->data, velmora::JSON::makeDictionary({{"extracted", velmora::JSON("Release notes\nVersion 2.4 brings faster search.")}}));
    EXPECT_FALSE(dor->contentType);
    EXPECT_FALSE(sensor.fallback());
}

TEST(BrowserSensorTest, PrivateWindowsAreNeverRead) {
    struct Case {
        const char* bundleId;
        const char* title;
        const char* help; // of a toolbar button
        bool incognito;
        bool secondCheck;
    };
    const Case cases[] = {
        {"com.google.Chrome", "New Tab (Incognito)", "Reload this page", true, false},
        {"org.mozilla.firefox", "Mozilla Firefox (Private Browsing)", "Reload", true, false},
        {"com.brave.Browser.beta", "Docs (Private)", "Reload", true, false},
        {"com.microsoft.edgemac", "Bing (InPrivate) - Work", "Reload", false, false},
        {"com.google.Chrome.beta", "New Tab", "You're incognito", true, true},
        {"com.brave.Browser", "New Tab", "You're incognito", false, false},
        {"com.brave.Browser", "New Tab", "This is a private window", true, true},
        {"com.google.Chrome", "New Tab", "This is a private window", false, false},
        // Safari says nothing the sensor recognises.
        {"com.apple.Safari", "Private Browsing (Private)", "You're incognito", false, false},
    };
    for (const auto& c : cases) {
        const auto element = QJsonDocument::fromJson(QString(R"({"children": [{"role": "AXGroup", "children": [{"role": "AXToolbar", "children": [
            {"role": "AXButton", "help": "Back"}, {"role": "AXButton", "help": "%1"}]}]}]})").arg(c.help).toUtf8()).object();
        const auto window = windowOf(c.bundleId, c.title, element);
        EXPECT_EQ(BrowserSensor::isIncognito(window, c.bundleId), c.incognito) << c.bundleId << " " << c.title << " " << c.help;
        const std::string logged = std::string("<incognitoPrimaryCheckFailed> shouldFilter ") + c.bundleId + " window";
        EXPECT_EQ(velmora::test::loggedContaining(logged), c.secondCheck) << c.bundleId << " " << c.help;
        if (c.incognito) {
            BrowserSensor sensor(c.bundleId);
            EXPECT_TRUE(std::holds_alternative<SensorResult::Ignore>(sensor.generateDOR(window, 900).value)) << c.bundleId;
        }
    }
}

TEST(BrowserSensorTest, AMissingPartOfThePageFailsWithItsReason) {
    struct Case {
        const char* element;
        const char* logged;
    };
    const Case cases[] = {
        {R"({"children": [{"role": "AXWebArea", "description": "T", "url": "https://a.example.com/"}]})",
         "<noBrowserView> failed to get browser view for app com.google.Chrome"},
        {R"({"children": [{"role": "AXGroup", "domClassList": ["BrowserView"], "children": [{"role": "AXGroup"}]}]})",
         "<noWebArea> could not find any web area for app com.google.Chrome"},
        // A title is needed even with an address.
        {R"({"children": [{"role": "AXGroup", "domClassList": ["BrowserView"], "children": [{"role": "AXWebArea", "url": "https://a.example.com/"}]}]})",
         "<noTitle> could not get title for web area for app com.google.Chrome"},
        {R"({"children": [{"role": "AXGroup", "domClassList": ["BrowserView"], "children": [{"role": "AXWebArea", "description": "Docs"}]}]})",
         "<noDeepLink> failed to fetch deep link for web area Docs for app com.google.Chrome"},
    };
    for (const auto& c : cases) {
        BrowserSensor sensor("com.google.Chrome");
        const auto result = sensor.generateDOR(windowOf("com.google.Chrome", "Page", json(c.element)), 900);
        EXPECT_TRUE(std::holds_alternative<SensorResult::Failed>(result.value)) << c.logged;
        EXPECT_TRUE(velmora::test::loggedContaining(c.logged)) << c.logged;
    }
}

TEST(BrowserSensorTest, ALongPageKeepsItsFirstTwentyThousandCharacters) {
    // Sections of 30 paragraphs: the walk looks at 50 children of an element at most.
    QJsonArray sections;
    for (int s = 0; s < 10; ++s) {
        QJsonArray texts;
        for (int i = s * 30; i < s * 30 + 30; ++i) texts.append(QJsonObject{{"role", "AXStaticText"}, {"value", QString(100, QChar('a' + i % 26))}});
        sections.append(QJsonObject{{"role", "AXGroup"}, {"children", texts}});
    }
    QJsonObject area{{"role", "AXWebArea"}, {"description", "Long"}, {"url", "https://a.example.com/long"}, {"children", sections}};
    QJsonObject view{{"role", "AXGroup"}, {"domClassList", QJsonArray{"BrowserView"}}, {"children", QJsonArray{area}}};
    BrowserSensor sensor("org.mozilla.firefox");
    const auto dor = sensor.generateDOR(windowOf("org.mozilla.firefox", "Long", QJsonObject{{"children", QJsonArray{view}}}), 900).dor();
    ASSERT_TRUE(dor);
    auto text = dor->data["extracted"].stringValue();
    EXPECT_TRUE(text.starts_with(std::string(100, 'a') + "\n" + std::string(100, 'b')));
    // 200 paragraphs fill the 20000 characters (separators aside); the cut is marked.
    EXPECT_TRUE(text.ends_with("\n..."));
    std::erase(text, '\n');
    EXPECT_EQ(text.size(), 20003u);
}

// A browser without the extension is read by this sensor when it is in front.
TEST(BrowserSensorTest, TheCaptureEngineReadsBrowsersWithIt) {
    zudevoz::test::CaptureEnvironment env;
    windowOf("com.microsoft.edgemac", "Release notes - Microsoft Edge", json(page));
    ASSERT_TRUE(Zudevoz::shared().updateFrontmostDOR());
    const auto dor = DORManager::frontmostDOR();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->sensor, Sensor::browserNative);
    EXPECT_EQ(dor->title, "Release notes");
    // Its events are made before this test's defaults store goes.
    for (int i = 0; i < 2; ++i) {
        DORManager::waitUntilIdle();
        Events::waitUntilIdle();
    }
}
