#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include "Platform/sim/SimulatedScenario.h"
#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/sensors/GenericSensor.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::platform::sim::SimulatedScenario;

namespace {

// One editor window holding `children`; the application is installed unless told otherwise.
SensorResult readWindow(const QJsonArray& children, QJsonObject window = {}, bool installed = true) {
    window["number"] = 3800;
    if (!window.contains("title")) window["title"] = "Draft";
    window["element"] = QJsonObject{{"ref", "editor.window"}, {"children", children}};
    QJsonObject app{{"bundleIdentifier", "org.example.editor"}, {"pid", 4800}, {"windows", QJsonArray{window}}};
    if (installed) app["name"] = "Editor";
    if (!SimulatedScenario::shared().load(QJsonObject{{"applications", QJsonArray{app}}})) return SensorResult::ignore();
    GenericSensor sensor("org.example.editor");
    return sensor.generateDOR(AXElement(*SimulatedScenario::shared().element("editor.window")), 3800);
}

QJsonObject text(const QString& value) { return {{"role", "AXStaticText"}, {"value", value}}; }

int graphemes(const std::string& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QString::fromStdString(s));
    int n = 0;
    while (finder.toNextBoundary() != -1) ++n;
    return n;
}

bool validUTF8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())).toUtf8().toStdString() == s; }

} // namespace

TEST(GenericSensorTest, AbstractRecordOfTheWindowText) {
    const auto result = readWindow(QJsonArray{
        text("Chapter one"),
        QJsonObject{{"role", "AXTextField"}, {"subrole", "AXSecureTextField"}, {"value", "hunter2"}},
        QJsonObject{{"role", "AXTable"}, {"children", QJsonArray{text("row text")}}},
        QJsonObject{{"role", "AXGroup"}, {"children", QJsonArray{QJsonObject{{"role", "AXOutline"}, {"children", QJsonArray{text("sidebar")}}},
                                                                 text("  It was a dark night.  ")}}},
    });
    auto dor = result.dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->type, DOR::DORType::abstract);
    EXPECT_EQ(dor->title, "Draft");
    EXPECT_EQ(dor->application, "org.example.editor");
    EXPECT_EQ(dor->windowId, 3800u);
    EXPECT_EQ(dor->sensor, Sensor::generic);
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "file:///Applications/Editor.app");
    EXPECT_EQ(dor->data["extracted"].stringValue(), "Chapter one\nIt was a dark night.");
    EXPECT_FALSE(dor->contentType);
    EXPECT_FALSE(dor->itemType);
}

TEST(GenericSensorTest, TitlesDocumentsAndEmptyWindows) {
    struct Case {
        const char* name;
        QJsonArray children;
        QJsonObject window;
        DOR::DORType type;
        std::string title;
        std::string deepLink;
        std::string extracted;
    };
    const Case cases[] = {
        {"untitled", {text("x")}, QJsonObject{{"title", QJsonValue::Null}}, DOR::DORType::abstract, "org.example.editor",
         "file:///Applications/Editor.app", "x"},
        {"tables only", {QJsonObject{{"role", "AXTable"}, {"children", QJsonArray{text("cell")}}}}, {}, DOR::DORType::abstract, "Draft",
         "file:///Applications/Editor.app", ""},
    };
    for (const auto& c : cases) {
        auto dor = readWindow(c.children, c.window).dor();
        ASSERT_TRUE(dor) << c.name;
        EXPECT_EQ(dor->type, c.type) << c.name;
        EXPECT_EQ(dor->title, c.title) << c.name;
        EXPECT_EQ(dor->deepLink().toString().toStdString(), c.deepLink) << c.name;
        EXPECT_EQ(dor->data["extracted"].stringValue(), c.extracted) << c.name;
    }
}

TEST(GenericSensorTest, AWindowNamingItsFileIsAFileRecordWithTheWholeText) {
    const QString longText = QString("word ").repeated(3000).trimmed(); // 14,999 characters
    ASSERT_TRUE(SimulatedScenario::shared().load(QJsonObject{}));
    QJsonObject app{{"bundleIdentifier", "org.example.editor"}, {"pid", 4800}, {"name", "Editor"},
                    {"windows", QJsonArray{QJsonObject{{"number", 3800}, {"title", "Draft"},
                                                       {"element", QJsonObject{{"ref", "editor.window"},
                                                                               {"document", "file:///Users/ana/Notes%20draft.txt"},
                                                                               {"children", QJsonArray{text(longText)}}}}}}}};
    ASSERT_TRUE(SimulatedScenario::shared().load(QJsonObject{{"applications", QJsonArray{app}}}));
    GenericSensor sensor("org.example.editor");
    auto dor = sensor.generateDOR(AXElement(*SimulatedScenario::shared().element("editor.window")), 3800).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->type, DOR::DORType::file);
    EXPECT_EQ(dor->title, "Notes draft.txt");
    EXPECT_EQ(dor->deepLink().toLocalFile().toStdString(), "/Users/ana/Notes draft.txt");
    EXPECT_EQ(dor->data["extracted"].stringValue(), longText.toStdString());
}

TEST(GenericSensorTest, LongTextIsCutOnCharacterBoundaries) {
    // Two-byte letters, four-byte emoji and a combining sequence, so that
    // a cut by bytes or by UTF-16 units would split a character.
    const QString unit = QString::fromUtf8("é😀e\u0301 ");
    const QString longText = unit.repeated(6000); // 24,000 characters
    auto dor = readWindow(QJsonArray{text(longText)}, {{"title", "Long"}}).dor();
    ASSERT_TRUE(dor);
    const auto extracted = dor->data["extracted"].stringValue();
    EXPECT_TRUE(validUTF8(extracted));
    // The abstract record keeps the first 10,000 characters; the ellipsis of the 20,000 cut is gone.
    EXPECT_EQ(graphemes(extracted), 10000);
    EXPECT_EQ(QString::fromStdString(extracted), longText.trimmed().left(QString::fromStdString(extracted).size()));

    abstractSensorMaximumLength = 25;
    dor = readWindow(QJsonArray{text(longText)}).dor();
    abstractSensorMaximumLength = 10000;
    EXPECT_EQ(graphemes(dor->data["extracted"].stringValue()), 25);

    // A file record keeps the navigator's 20,000 characters and its ellipsis.
    ASSERT_TRUE(SimulatedScenario::shared().load(QJsonObject{}));
    QJsonObject app{{"bundleIdentifier", "org.example.editor"}, {"pid", 4800}, {"name", "Editor"},
                    {"windows", QJsonArray{QJsonObject{{"number", 3800}, {"title", "Long"},
                                                       {"element", QJsonObject{{"ref", "editor.window"}, {"document", "file:///tmp/long.txt"},
                                                                               {"children", QJsonArray{text(longText)}}}}}}}};
    ASSERT_TRUE(SimulatedScenario::shared().load(QJsonObject{{"applications", QJsonArray{app}}}));
    GenericSensor sensor("org.example.editor");
    const auto file = sensor.generateDOR(AXElement(*SimulatedScenario::shared().element("editor.window")), 3800).dor();
    ASSERT_TRUE(file);
    const auto full = file->data["extracted"].stringValue();
    EXPECT_TRUE(validUTF8(full));
    EXPECT_TRUE(full.ends_with("..."));
    EXPECT_EQ(graphemes(full), 20003);
}

TEST(GenericSensorTest, AnUnknownApplicationWithoutADocumentFails) {
    const auto result = readWindow(QJsonArray{text("x")}, {}, /*installed=*/false);
    EXPECT_TRUE(std::holds_alternative<SensorResult::Failed>(result.value));
    EXPECT_TRUE(velmora::test::wasLogged("deepLink", "could not extract for org.example.editor"));
}

TEST(GenericSensorTest, TheContractDefaults) {
    struct Plain : TolvaneSensor {
        SensorResult generateDOR(const AXElement&, std::uint32_t) override { return SensorResult::ignore(); }
    };
    EXPECT_TRUE(Plain().fallback());
    GenericSensor generic("org.example.editor");
    EXPECT_FALSE(generic.fallback());
    EXPECT_TRUE(generic.semanticContent.empty());
}
