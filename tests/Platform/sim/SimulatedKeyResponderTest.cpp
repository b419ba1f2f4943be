// The frontmost simulated application answering posted keys: Command-C
// copies its selection (or nothing), Delete removes the selection or the
// character before the cursor, Command-V pastes at the cursor.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedKeyEvents.h"
#include "Platform/sim/SimulatedKeyResponder.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWorkspace.h"

namespace simulated_key_responder_test {

using namespace velmora::platform;
using namespace velmora::platform::sim;

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

class KeyResponder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scenario.load(json(R"({"applications": [
            {"bundleIdentifier": "com.example.editor", "pid": 7001, "name": "Editor", "active": true,
             "windows": [{"number": 7101, "title": "Draft", "bounds": {"x": 0, "y": 0, "width": 600, "height": 400},
                          "element": {"children": [{"role": "AXTextArea", "ref": "editor.text", "value": "Hello brave world",
                                                    "selectedTextRange": {"location": 6, "length": 5}}]}}]},
            {"bundleIdentifier": "com.example.vault", "pid": 7002, "name": "Vault", "copiesNothing": true,
             "windows": [{"number": 7201, "title": "Vault", "bounds": {"x": 0, "y": 0, "width": 600, "height": 400},
                          "element": {"children": [{"role": "AXTextField", "ref": "vault.field", "value": "secret",
                                                    "selectedTextRange": {"location": 0, "length": 6}}]}}]}]})")));
        apply(R"({"event": "focus", "ref": "editor.text"})");
        NSPasteboardText("old");
    }
    void TearDown() override { SimulatedDesktop::shared().reset(); }

    void apply(const char* event) { ASSERT_TRUE(scenario.apply(json(event))); }
    void NSPasteboardText(const char* text) {
        pasteboard->declareTypes({kPasteboardTypeString});
        pasteboard->setData(text, kPasteboardTypeString);
    }
    void press(std::uint16_t code, bool command) {
        KeyEvent down{kEventKeyDown, code, command ? kEventFlagCommand : 0};
        keys->post(EventTapLocation::hid, down);
        keys->post(EventTapLocation::hid, KeyEvent{kEventKeyUp, code, 0});
    }
    std::string text(const char* ref) { return *ax->peek(*ax->element(ref), "AXValue")->get<std::string>(); }
    std::string clipboard() { return pasteboard->items().front().dataForType(kPasteboardTypeString)->toStdString(); }

    SimulatedScenario& scenario = SimulatedScenario::shared();
    std::shared_ptr<SimulatedAccessibility> ax = SimulatedAccessibility::install();
    std::shared_ptr<SimulatedWorkspace> workspace = SimulatedWorkspace::install();
    std::shared_ptr<SimulatedKeyEvents> keys = SimulatedKeyEvents::install();
    std::shared_ptr<SimulatedPasteboard> pasteboard = SimulatedPasteboard::install();
};

} // namespace

TEST_F(KeyResponder, CommandCCopiesTheSelectionOnly) {
    const int before = pasteboard->changeCount();
    press(8, true);
    EXPECT_EQ(clipboard(), "brave");
    EXPECT_EQ(pasteboard->changeCount(), before + 1);
    // A plain "c", or nothing selected: the pasteboard stays.
    press(8, false);
    apply(R"({"event": "select", "ref": "editor.text", "range": {"location": 3, "length": 0}})");
    press(8, true);
    EXPECT_EQ(pasteboard->changeCount(), before + 1);
    // An application whose scenario says its copy does nothing.
    apply(R"({"event": "activate", "bundleIdentifier": "com.example.vault"})");
    apply(R"({"event": "focus", "ref": "vault.field"})");
    press(8, true);
    EXPECT_EQ(pasteboard->changeCount(), before + 1);
    EXPECT_EQ(clipboard(), "brave");
}

TEST_F(KeyResponder, DeleteAndCommandVEditTheFocusedText) {
    const struct {
        const char* what;
        const char* select;
        std::vector<std::pair<std::uint16_t, bool>> keys;
        std::string text;
    } cases[] = {
        {"delete takes the selection", nullptr, {{51, false}}, "Hello  world"},
        {"delete takes the character before the cursor", R"({"location": 5, "length": 0})", {{51, false}, {51, false}}, "Hel brave world"},
        {"delete at the start does nothing", R"({"location": 0, "length": 0})", {{51, false}}, "Hello brave world"},
        {"paste replaces the selection", nullptr, {{9, true}}, "Hello old world"},
        {"paste at the end", R"({"location": 17, "length": 0})", {{9, true}}, "Hello brave worldold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apply(R"({"event": "set", "ref": "editor.text", "attribute": "AXValue", "value": "Hello brave world"})");
        const std::string range = c.select ? c.select : R"({"location": 6, "length": 5})";
        ASSERT_TRUE(scenario.apply(json((R"({"event": "select", "ref": "editor.text", "range": )" + range + "}").c_str())));
        for (const auto& [code, command] : c.keys) press(code, command);
        EXPECT_EQ(text("editor.text"), c.text);
    }
}

}  // namespace simulated_key_responder_test
