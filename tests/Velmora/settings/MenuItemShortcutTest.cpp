// A menu action showing a keyboard shortcut: the key sequence a stored
// shortcut gives it, and an action that follows the shortcut of a name.
#include <gtest/gtest.h>

#include <thread>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedHotKeys.h"
#include "Platform/sim/SimulatedKeyboardInputSource.h"
#include "Velmora/app/KeyboardShortcuts.h"
#include "Velmora/settings/MenuItemShortcut.h"
#include "Velmora/settings/ShortcutRecorder.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::app;

namespace menu_item_shortcut_test {

using Shortcut = KeyboardShortcuts::Shortcut;
using Name = KeyboardShortcuts::Name;

constexpr std::int64_t commandBit = 0x100, shiftBit = 0x200, optionBit = 0x800, controlBit = 0x1000;
constexpr std::int64_t keyA = 0, keyK = 40, keyJ = 38, keyX = 7;

struct MenuActionShortcut : ::testing::Test {
    test::TempDir dir;
    std::shared_ptr<platform::sim::SimulatedHotKeys> hotKeys = platform::sim::SimulatedHotKeys::install();
    std::shared_ptr<platform::sim::SimulatedKeyboardInputSource> layout = platform::sim::SimulatedKeyboardInputSource::install();
    QAction action{"Open Velmora"};

    MenuActionShortcut() {
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini"));
        KeyboardShortcuts::resetForTesting();
    }
    ~MenuActionShortcut() override {
        KeyboardShortcuts::resetForTesting();
        VelmoraDefaults::setShared(nullptr);
    }
    QString shown() const { return action.shortcut().toString(QKeySequence::PortableText); }
    // The same text for a sequence written in any modifier order.
    static QString sequence(const char* text) { return QKeySequence::fromString(text, QKeySequence::PortableText).toString(QKeySequence::PortableText); }
    // A stored record as written, other bits and all.
    static void store(const Name& name, std::int64_t keyCode, std::int64_t modifiers) {
        VelmoraDefaults::shared()->set("KeyboardShortcuts_" + name.rawValue,
                                       QVariant(QString("{\"carbonKeyCode\":%1,\"carbonModifiers\":%2}").arg(keyCode).arg(modifiers)));
    }
};

TEST_F(MenuActionShortcut, TheStoredModifiersAndKeyBecomeTheActionsKeySequence) {
    const Name name("menuShortcutTable");
    const struct {
        const char* what;
        std::int64_t keyCode, modifiers;
        const char* shown;
    } cases[] = {
        {"command is Ctrl here", keyA, commandBit, "Ctrl+A"},
        {"control is Meta", keyA, controlBit, "Meta+A"},
        {"option is Alt", keyA, optionBit, "Alt+A"},
        {"shift", keyA, shiftBit, "Shift+A"},
        {"all four", keyK, commandBit | shiftBit | optionBit | controlBit, "Ctrl+Alt+Shift+Meta+K"},
        {"other bits are dropped", keyK, commandBit | 0x80 | 0x400 | 0x10000, "Ctrl+K"},
        {"no modifiers", keyX, 0, "X"},
        {"the space bar", 49, commandBit, "Ctrl+Space"},
        {"a function key", 96, 0, "F5"},
        {"the last function key", 90, shiftBit, "Shift+F20"},
        {"return, whose key equivalent is a symbol", 36, commandBit, "Ctrl+Return"},
        {"an arrow", 126, optionBit, "Alt+Up"},
        {"a digit", 18, commandBit, "Ctrl+1"},
        {"a keypad digit, a keycap of one character", 87, commandBit, "Ctrl+Num+5"},
        {"the keypad's 0", 82, 0, "Num+0"},
        {"the keypad's 9", 92, optionBit, "Alt+Num+9"},
        {"the keypad's +", 69, commandBit, "Ctrl+Num++"},
        {"the keypad's -", 78, commandBit, "Ctrl+Num+-"},
        {"the keypad's *", 67, shiftBit, "Shift+Num+*"},
        {"the keypad's /", 75, commandBit, "Ctrl+Num+/"},
        {"the keypad's =", 81, commandBit, "Ctrl+Num+="},
        {"the keypad's decimal point", 65, commandBit, "Ctrl+Num+."},
        {"the keypad's Enter", 76, commandBit, "Ctrl+Num+Enter"},
        {"the keypad's Clear", 71, commandBit, "Ctrl+Clear"},
        {"caps lock types nothing: no key", 57, commandBit, ""},
        {"a key with no text: no key", 70000, commandBit, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        action.setShortcut(QKeySequence("Ctrl+Q"));
        store(name, c.keyCode, c.modifiers);
        showShortcut(action, KeyboardShortcuts::storedShortcut(name));
        EXPECT_EQ(shown(), sequence(c.shown));
    }
    action.setShortcut(QKeySequence("Ctrl+Q"));
    showShortcut(action, std::optional<Shortcut>());
    EXPECT_TRUE(action.shortcut().isEmpty()) << "no shortcut clears it";
}

TEST_F(MenuActionShortcut, AKeypadShortcutAsRecordedIsPressedByItsKeypadKeyOnly) {
    QWidget window;
    window.resize(120, 80);
    window.addAction(&action);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy triggered(&action, &QAction::triggered);
    const struct {
        const char* what;
        Qt::Key key;
        Qt::Key elsewhere;  // the same mark off the keypad
    } cases[] = {
        {"a digit", Qt::Key_7, Qt::Key_7},
        {"plus", Qt::Key_Plus, Qt::Key_Plus},
        {"Enter", Qt::Key_Enter, Qt::Key_Return},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto recorded = KeyboardShortcuts::Recorder::shortcutFor(c.key, Qt::ControlModifier | Qt::KeypadModifier);
        ASSERT_TRUE(recorded);
        showShortcut(action, recorded);
        triggered.clear();
        QTest::keyClick(&window, c.elsewhere, Qt::ControlModifier);
        EXPECT_EQ(triggered.size(), 0) << "the key off the keypad is another key";
        QTest::keyClick(&window, c.key, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(triggered.size(), 1);
    }
}

TEST_F(MenuActionShortcut, FollowsOnlyTheNameItShowsAndClearsWithoutOne) {
    const Name first("menuShortcutFirst"), second("menuShortcutSecond");
    KeyboardShortcuts::assignShortcut(Shortcut(keyK, commandBit), first);
    KeyboardShortcuts::assignShortcut(Shortcut(keyX, optionBit), second);

    showShortcut(action, std::optional<Name>(first));
    EXPECT_EQ(shown(), "Ctrl+K");
    KeyboardShortcuts::assignShortcut(Shortcut(keyJ, commandBit | shiftBit), first);
    EXPECT_EQ(shown(), sequence("Ctrl+Shift+J")) << "a change of the name's shortcut shows at once";
    KeyboardShortcuts::assignShortcut(Shortcut(keyA, commandBit), second);
    EXPECT_EQ(shown(), sequence("Ctrl+Shift+J")) << "another name's change does not touch it";
    KeyboardShortcuts::assignShortcut(std::nullopt, first);
    EXPECT_TRUE(action.shortcut().isEmpty()) << "the name's shortcut removed";

    showShortcut(action, std::optional<Name>(second));
    EXPECT_EQ(shown(), "Ctrl+A");
    KeyboardShortcuts::assignShortcut(Shortcut(keyK, controlBit), first);
    EXPECT_EQ(shown(), "Ctrl+A") << "the name followed before no longer changes it";

    showShortcut(action, std::optional<Name>());
    EXPECT_TRUE(action.shortcut().isEmpty());
    KeyboardShortcuts::assignShortcut(Shortcut(keyX, commandBit), second);
    EXPECT_TRUE(action.shortcut().isEmpty()) << "without a name it follows nothing";

    // The observation goes with the action.
    auto* gone = new QAction("gone");
    showShortcut(*gone, std::optional<Name>(second));
    delete gone;
    KeyboardShortcuts::assignShortcut(Shortcut(keyJ, commandBit), second);
    EXPECT_TRUE(test::drainMainQueue());
}

TEST_F(MenuActionShortcut, AChangeFromABackgroundActivityOrAnotherThreadReachesTheActionOnTheMainQueue) {
    const Shortcut shortcut(keyK, commandBit);
    DispatchQueue activity(DispatchQueue::FullLabel{"com.apple.xpc.activity.velmora.refresh"});
    activity.sync([&] { showShortcut(action, std::optional<Shortcut>(shortcut)); });
    EXPECT_TRUE(action.shortcut().isEmpty()) << "not from inside the activity's queue";
    ASSERT_TRUE(test::drainMainQueue([&] { return !action.shortcut().isEmpty(); }));
    EXPECT_EQ(shown(), "Ctrl+K");

    DispatchQueue other("menu.shortcut.other");
    other.sync([&] { showShortcut(action, std::optional<Shortcut>()); });
    EXPECT_TRUE(action.shortcut().isEmpty()) << "any other queue on the main thread acts at once";

    std::thread([&] { showShortcut(action, std::optional<Shortcut>(shortcut)); }).join();
    EXPECT_TRUE(action.shortcut().isEmpty()) << "never from another thread";
    ASSERT_TRUE(test::drainMainQueue([&] { return !action.shortcut().isEmpty(); }));
    EXPECT_EQ(shown(), "Ctrl+K");
}

} // namespace menu_item_shortcut_test
