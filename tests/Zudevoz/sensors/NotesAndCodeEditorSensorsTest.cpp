#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include "SensorTesting.h"
#include "Zudevoz/sensors/NotesSensor.h"
#include "Zudevoz/sensors/VSCodeSensor.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using namespace zudevoz::test;

namespace {

SensorResult readNote(const AXElement& window) {
    NotesSensor sensor;
    return sensor.generateDOR(window, 7001);
}
SensorResult readCode(const AXElement& window) {
    VSCodeSensor sensor;
    return sensor.generateDOR(window, 7001);
}
AXElement note(const QString& text, QJsonObject window = {{"title", "Notes"}}) {
    return windowWith("com.apple.Notes", {node("AXScrollArea", {}, {textArea(text)})}, window);
}

} // namespace

TEST(NotesSensorTest, TheNoteIsTitledByItsFirstLine) {
    auto dor = readNote(fixtureWindow("notes")).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->title, "Groceries");
    EXPECT_EQ(dor->type, DOR::DORType::abstract);
    EXPECT_EQ(dor->sensor, Sensor::notes);
    EXPECT_EQ(dor->application, "com.apple.Notes");
    // The whole value, leading empty lines included; the link is the application's.
    EXPECT_EQ(extracted(dor), "\n\nGroceries\nMilk\nBread");
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "file:///Applications/Notes.app");

    // Never the window's title: two windows showing one note agree.
    EXPECT_EQ(readNote(note("Plan\nmore", {{"title", "Window A"}})).dor()->title, "Plan");
    EXPECT_EQ(readNote(note("Plan\nmore", {{"title", "Window B"}})).dor()->title, "Plan");
}

TEST(NotesSensorTest, LongFirstLinesAreCutOnCharacterBoundaries) {
    struct Case {
        QString line;
        QString title;
    };
    const QString emoji = QString::fromUtf8("😀");
    const Case cases[] = {
        {QString(99, 'a'), QString(99, 'a')},
        {QString(100, 'a'), QString(100, 'a') + "..."},
        {QString(101, 'a'), QString(100, 'a') + "..."},
        {emoji.repeated(150), emoji.repeated(100) + "..."},
        {QString::fromUtf8("e\u0301").repeated(120), QString::fromUtf8("e\u0301").repeated(100) + "..."},
    };
    for (const auto& c : cases) {
        auto dor = readNote(note(c.line + "\nbody")).dor();
        ASSERT_TRUE(dor);
        EXPECT_EQ(QString::fromStdString(dor->title), c.title) << c.line.left(3).toStdString();
    }
}

TEST(NotesSensorTest, NotesThatCannotBeReadFallBackOrFail) {
    struct Case {
        const char* name;
        std::function<AXElement()> window;
        int result; // 0 failed, 1 fallback
        std::optional<std::string> key;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no text area", [] { return windowWith("com.apple.Notes", {staticText("x")}, {{"title", "Notes"}}); }, 1, "notesTextArea",
         "could not find text area in Apple Notes element Notes"},
        {"no text area, untitled", [] { return windowWith("com.apple.Notes", {staticText("x")}); }, 1, "notesTextArea",
         "could not find text area in Apple Notes element (no title)"},
        {"text area without value", [] { return windowWith("com.apple.Notes", {node("AXTextArea")}, {{"title", "Notes"}}); }, 1,
         "notesContentDNE", "apple notes Notes text area has no value"},
        {"only whitespace", [] { return note("   \n  "); }, 1, "notesNoTitle", "couldn't get title for notes window"},
        {"empty", [] { return note(""); }, 0, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        velmora::Logger::shared().resetForTesting();
        const auto result = readNote(c.window());
        if (c.result == 0) {
            EXPECT_TRUE(std::holds_alternative<SensorResult::Failed>(result.value)) << c.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<SensorResult::Fallback>(result.value)) << c.name;
        }
        if (c.key) {
            EXPECT_TRUE(velmora::test::wasLogged(*c.key, c.message)) << c.name;
        } else {
            EXPECT_TRUE(velmora::Log::recentMessages().empty()) << c.name;
        }
    }
}

TEST(VSCodeSensorTest, TheOpenFile) {
    auto dor = readCode(fixtureWindow("vscode")).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->type, DOR::DORType::file);
    EXPECT_EQ(dor->title, "main.cpp");
    EXPECT_EQ(dor->deepLink().toLocalFile().toStdString(), "/Users/ana/project/src/main.cpp");
    EXPECT_EQ(dor->sensor, Sensor::vscode);
    EXPECT_EQ(dor->application, "com.microsoft.VSCode");
    EXPECT_EQ(extracted(dor), "int main() {\n    return 0;\n}\n");
}

TEST(VSCodeSensorTest, UnsavedEmptyAndMissingEditors) {
    auto dor = readCode(windowWith("com.microsoft.VSCode", {textArea("draft")})).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->type, DOR::DORType::abstract);
    EXPECT_EQ(dor->title, "VSCode");
    EXPECT_EQ(extracted(dor), "draft");

    dor = readCode(windowWith("com.microsoft.VSCode", {node("AXTextArea")}, {{"title", "Welcome"}})).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->title, "Welcome");
    EXPECT_FALSE(dor->data["extracted"].exists());

    const auto result = readCode(windowWith("com.microsoft.VSCode", {staticText("x")}, {{"title", "Welcome"}}));
    EXPECT_TRUE(std::holds_alternative<SensorResult::Failed>(result.value));
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "Failed to capture VSCode DOR from VSCode sensor"));
}
