// Global shortcuts: the record and its texts, its JSON, the registry that keeps
// hot keys registered while something needs them, and the hot-key layer that
// withdraws them while a menu is open.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "Platform/KeyEvents.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedHotKeys.h"
#include "Platform/sim/SimulatedKeyboardInputSource.h"
#include "Velmora/app/CarbonKeyboardShortcuts.h"
#include "Velmora/app/KeyboardShortcuts.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::app;
using Shortcut = KeyboardShortcuts::Shortcut;
using Name = KeyboardShortcuts::Name;

namespace {

constexpr std::int64_t cmd = 0x100, shift = 0x200, option = 0x800, control = 0x1000;

struct Shortcuts : ::testing::Test {
    test::TempDir dir;
    std::shared_ptr<platform::sim::SimulatedHotKeys> hotKeys = platform::sim::SimulatedHotKeys::install();
    std::shared_ptr<platform::sim::SimulatedKeyboardInputSource> layout = platform::sim::SimulatedKeyboardInputSource::install();

    Shortcuts() {
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini"));
        KeyboardShortcuts::resetForTesting();
    }
    ~Shortcuts() override {
        KeyboardShortcuts::resetForTesting();
        VelmoraDefaults::setShared(nullptr);
    }
    int registrations(const Shortcut& s) const {
        const auto all = hotKeys->registered();
        auto it = all.find({std::uint16_t(s.carbonKeyCode), std::uint32_t(s.carbonModifiers)});
        return it == all.end() ? 0 : it->second;
    }
    // Pressed and released.
    bool press(const Shortcut& s) {
        const bool down = hotKeys->press(std::uint16_t(s.carbonKeyCode), std::uint32_t(s.carbonModifiers), true);
        hotKeys->press(std::uint16_t(s.carbonKeyCode), std::uint32_t(s.carbonModifiers), false);
        return down;
    }
    std::optional<QVariant> stored(const Name& name) const { return VelmoraDefaults::shared()->object("KeyboardShortcuts_" + name.rawValue); }
};

} // namespace

TEST_F(Shortcuts, KeysAndModifiersReadAsTheUserSeesThem) {
    struct Case {
        std::int64_t keyCode, modifiers;
        std::optional<std::string> keyCharacter;
        std::string description;
        std::string keyEquivalent;
    };
    const Case cases[] = {
        {49, cmd, "Space", "\u2318Space", " "},
        {96, 0, "F5", "F5", "\uF708"},
        {0, control | option | cmd, "a", "\u2303\u2325\u2318A", "a"},
        {0, shift | cmd, "a", "\u21E7\u2318A", "a"},
        {87, 0, "5\u20E3", "5\u20E3", "5\u20E3"},
        {126, option, "\u2191", "\u2325\u2191", "\u2191"},
        {36, 0, "\u21A9", "\u21A9", "\u21A9"},
        {53, 0, "\u238B", "\u238B", "\u238B"},
        {90, 0, "F20", "F20", "\uF717"},
        {114, 0, "?\u20DD", "?\u20DD", "?\u20DD"},  // one character with its enclosing circle
        {57, 0, "", "", ""},                  // caps lock types nothing
        {70000, 0, std::nullopt, "\uFFFD", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyCode);
        const Shortcut s(c.keyCode, c.modifiers);
        EXPECT_EQ(s.keyCharacter(), c.keyCharacter);
        EXPECT_EQ(s.description(), c.description);
        EXPECT_EQ(s.keyEquivalent(), c.keyEquivalent);
    }
    // Without a layout, a letter has no text.
    layout->setAsciiLayoutAvailable(false);
    EXPECT_EQ(Shortcut(0, cmd).keyCharacter(), std::nullopt);
    EXPECT_EQ(Shortcut(0, cmd).description(), "\u2318\uFFFD");
    EXPECT_EQ(Shortcut(0, cmd).keyEquivalent(), "");
    EXPECT_EQ(Shortcut(49, 0).description(), "Space");
}

TEST_F(Shortcuts, ShownTextsNameThisDesktopsKeys) {
    // The command bit is what Ctrl presses here, the control bit Meta; the stored record is unchanged.
    struct Case {
        std::int64_t keyCode, modifiers;
        const char* shown;
    };
    const Case cases[] = {
        {40, cmd, "Ctrl+K"},
        {1, control | option, "Meta+Alt+S"},
        {40, control | option | shift | cmd, "Meta+Ctrl+Alt+Shift+K"},
        {49, cmd, "Ctrl+Space"},
        {36, shift, "Shift+Return"},
        {123, option, "Alt+Left"},
        {96, 0, "F5"},
        {87, cmd, "Ctrl+5\u20E3"},       // the keypad's keys keep their marks
        {70000, cmd, "Ctrl+\uFFFD"},    // a key without text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Shortcut(c.keyCode, c.modifiers).displayText(), c.shown);
    }
    EXPECT_EQ(Shortcut(40, cmd).description(), "\u2318K");
    EXPECT_EQ(Shortcut(40, cmd).toJSON(), R"({"carbonKeyCode":40,"carbonModifiers":256})");
}

TEST_F(Shortcuts, StreamsOfOneEventTypeAndSignalStreams) {
    using Type = KeyboardShortcuts::EventType;
    const Name& name = KeyboardShortcuts::Name::openVelmoraTLDR();
    const Shortcut shortcut(7, option);
    KeyboardShortcuts::assignShortcut(shortcut, name);
    KeyboardShortcuts::clearKeyHandlers();
    struct Case {
        const char* what;
        bool signals;
        Type type;
        std::vector<std::string> afterPress, afterRelease;
    };
    const Case cases[] = {
        {"key-down events", false, Type::keyDown, {"down"}, {"down"}},
        {"key-up events", false, Type::keyUp, {}, {"up"}},
        {"a signal per key-down", true, Type::keyDown, {"signal"}, {"signal"}},
        {"a signal per key-up", true, Type::keyUp, {}, {"signal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        std::function<void()> end;
        if (c.signals) {
            end = KeyboardShortcuts::signalStream(c.type, name)([&] { got.push_back("signal"); });
            // Live at once, on this thread: no turn of the main queue.
            EXPECT_EQ(registrations(shortcut), 1);
        } else {
            end = KeyboardShortcuts::eventStream(c.type, name)([&](ShortcutEventType e) {
                got.push_back(e == ShortcutEventType::keyDown ? "down" : "up");
            });
            test::drainMainQueue();
        }
        hotKeys->press(7, std::uint32_t(option), true);
        EXPECT_EQ(got, c.afterPress);
        hotKeys->press(7, std::uint32_t(option), false);
        EXPECT_EQ(got, c.afterRelease);
        end();
        if (!c.signals) test::drainMainQueue();
        // The last stream of the name withdraws its hot key; a signal stream at once.
        EXPECT_TRUE(hotKeys->registered().empty());
        EXPECT_FALSE(press(shortcut));
        EXPECT_EQ(got, c.afterRelease);
    }
    // A signal stream ending leaves the hot key to a handler of the same name; ending twice does nothing more.
    int handled = 0;
    KeyboardShortcuts::addKeyDownHandler(name, [&] { ++handled; });
    int signalled = 0;
    auto end = KeyboardShortcuts::signalStream(Type::keyDown, name)([&] { ++signalled; });
    end();
    end();
    EXPECT_TRUE(press(shortcut));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(signalled, 0);
}

TEST_F(Shortcuts, OnlyTheFourModifiersSurvive) {
    EXPECT_EQ(Shortcut(0, 0x500).carbonModifiers, cmd);  // caps lock dropped
    EXPECT_EQ(ModifierFlags{ModifierFlags::function}.description(), "\U0001F310\uFE0E");
    EXPECT_EQ(ModifierFlags{ModifierFlags::function}.carbonModifiers(), 0);
    EXPECT_EQ(ModifierFlags::fromCarbon(shift | cmd).description(), "\u21E7\u2318");
    EXPECT_EQ(Shortcut(KeyboardShortcuts::Key{3}, ModifierFlags{ModifierFlags::control | ModifierFlags::function}),
              Shortcut(3, control));
    const platform::KeyEvent event{platform::kEventKeyUp, 3, ModifierFlags::option | 0x10000};
    EXPECT_EQ(Shortcut::fromEvent(platform::kEventKeyUp, event), Shortcut(3, option));
    EXPECT_EQ(Shortcut::fromEvent(platform::kEventFlagsChanged, event), std::nullopt);
    EXPECT_NE(Shortcut(3, option), Shortcut(3, cmd));
    EXPECT_NE(Shortcut(3, option), Shortcut(4, option));
}

TEST_F(Shortcuts, StoredShortcutsReadInEitherMemberOrder) {
    struct Case {
        const char* text;
        std::optional<Shortcut> read;
    };
    const Case cases[] = {
        {R"({"carbonKeyCode": 0, "carbonModifiers": 256})", Shortcut(0, cmd)},
        {R"({"carbonModifiers": 4352, "carbonKeyCode": 40})", Shortcut(40, cmd | control)},
        {R"({"carbonKeyCode": 0})", std::nullopt},
        {R"({"carbonKeyCode": "0", "carbonModifiers": 256})", std::nullopt},
        {R"({"carbonKeyCode": 1.5, "carbonModifiers": 256})", std::nullopt},
        {R"([0, 256])", std::nullopt},
        {"false", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shortcut::fromJSON(c.text), c.read);
    }
    EXPECT_EQ(Shortcut(12, shift).toJSON(), R"({"carbonKeyCode":12,"carbonModifiers":512})");
    EXPECT_EQ(Shortcut::fromJSON(Shortcut(12, shift).toJSON()), Shortcut(12, shift));
}

TEST_F(Shortcuts, AStoredShortcutFiresTheActionsOfItsName) {
    const Name& name = KeyboardShortcuts::Name::openVelmoraAnywhere();
    int downs = 0, ups = 0;
    std::vector<Name> announced;
    auto sub = KeyboardShortcuts::shortcutByNameDidChange().sink([&](const Name& n) { announced.push_back(n); });
    // Nothing stored: a handler registers nothing.
    KeyboardShortcuts::addKeyDownHandler(name, [&] { ++downs; });
    KeyboardShortcuts::addKeyUpHandler(name, [&] { ++ups; });
    EXPECT_TRUE(hotKeys->registered().empty());
    // Stored later: registered, and the handler fires on the press and the release.
    KeyboardShortcuts::assignShortcut(Shortcut(0, cmd), name);
    EXPECT_EQ(stored(name)->toString().toStdString(), R"({"carbonKeyCode":0,"carbonModifiers":256})");
    EXPECT_EQ(registrations(Shortcut(0, cmd)), 1);
    EXPECT_TRUE(press(Shortcut(0, cmd)));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    // Replaced: the old combination goes to the frontmost application.
    KeyboardShortcuts::assignShortcut(Shortcut(1, cmd), name);
    EXPECT_EQ(registrations(Shortcut(0, cmd)), 0);
    EXPECT_FALSE(press(Shortcut(0, cmd)));
    EXPECT_TRUE(press(Shortcut(1, cmd)));
    EXPECT_EQ(downs, 2);
    // While the recorder records, a press runs nothing.
    KeyboardShortcuts::setHandlersSuspended(true);
    EXPECT_TRUE(press(Shortcut(1, cmd)));
    EXPECT_EQ(downs, 2);
    KeyboardShortcuts::setHandlersSuspended(false);
    // Cleared: the key is removed; clearing again writes and announces nothing.
    KeyboardShortcuts::assignShortcut(std::nullopt, name);
    EXPECT_FALSE(stored(name));
    EXPECT_TRUE(hotKeys->registered().empty());
    const auto count = announced.size();
    KeyboardShortcuts::assignShortcut(std::nullopt, name);
    EXPECT_EQ(announced.size(), count);
    EXPECT_EQ(count, 3u);
}

TEST_F(Shortcuts, NamesSharingACombinationKeepItUntilTheLastLetsGo) {
    const Name& a = KeyboardShortcuts::Name::openVelmoraAnywhere();
    const Name& b = KeyboardShortcuts::Name::openVelmoraTLDR();
    int aRuns = 0, bRuns = 0;
    KeyboardShortcuts::addKeyDownHandler(a, [&] { ++aRuns; });
    KeyboardShortcuts::addKeyDownHandler(b, [&] { ++bRuns; });
    KeyboardShortcuts::assignShortcut(Shortcut(2, cmd), a);
    KeyboardShortcuts::assignShortcut(Shortcut(2, cmd), b);
    EXPECT_EQ(registrations(Shortcut(2, cmd)), 1);
    press(Shortcut(2, cmd));
    EXPECT_EQ(std::pair(aRuns, bRuns), std::pair(1, 1));
    // One name lets go: the other still has it.
    KeyboardShortcuts::assignShortcut(std::nullopt, a);
    EXPECT_EQ(registrations(Shortcut(2, cmd)), 1);
    press(Shortcut(2, cmd));
    EXPECT_EQ(std::pair(aRuns, bRuns), std::pair(1, 2));
    // Deactivated, it is withdrawn; activated again, it fires again.
    KeyboardShortcuts::deactivate({b});
    EXPECT_FALSE(press(Shortcut(2, cmd)));
    KeyboardShortcuts::activate({b});
    press(Shortcut(2, cmd));
    EXPECT_EQ(bRuns, 3);
    KeyboardShortcuts::clearKeyHandlers();
    EXPECT_TRUE(hotKeys->registered().empty());
}

TEST_F(Shortcuts, ACombinationHeldElsewhereIsNotCountedAsRegistered) {
    const Name& name = KeyboardShortcuts::Name::startTranscription();
    int runs = 0;
    hotKeys->setHeldElsewhere(3, cmd, true);
    KeyboardShortcuts::addKeyDownHandler(name, [&] { ++runs; });
    KeyboardShortcuts::assignShortcut(Shortcut(3, cmd), name);
    EXPECT_TRUE(KeyboardShortcuts::registeredShortcuts().empty());
    EXPECT_TRUE(CarbonKeyboardShortcuts::recordIds().empty());
    // Once free, the next request registers it.
    hotKeys->setHeldElsewhere(3, cmd, false);
    KeyboardShortcuts::activate({name});
    EXPECT_EQ(KeyboardShortcuts::registeredShortcuts(), std::vector<Shortcut>{Shortcut(3, cmd)});
    press(Shortcut(3, cmd));
    EXPECT_EQ(runs, 1);
    // A refused registration still used up an id.
    EXPECT_EQ(CarbonKeyboardShortcuts::recordIds(), std::vector<std::uint32_t>{2});
}

TEST_F(Shortcuts, ANameWithADefaultStoresItOnceAndStaysClearedWhenCleared) {
    const Name withDefault("testDefault", Shortcut(5, control));
    EXPECT_EQ(KeyboardShortcuts::storedShortcut(withDefault), Shortcut(5, control));
    KeyboardShortcuts::assignShortcut(std::nullopt, withDefault);
    EXPECT_EQ(stored(withDefault), QVariant(false));
    EXPECT_EQ(KeyboardShortcuts::storedShortcut(withDefault), std::nullopt);
    const Name again("testDefault", Shortcut(5, control));
    EXPECT_EQ(KeyboardShortcuts::storedShortcut(again), std::nullopt);
    KeyboardShortcuts::restoreDefaults({again});
    EXPECT_EQ(KeyboardShortcuts::storedShortcut(again), Shortcut(5, control));
    // The application's names have no default: restoring clears them.
    KeyboardShortcuts::assignShortcut(Shortcut(6, cmd), KeyboardShortcuts::Name::openVelmoraTLDR());
    KeyboardShortcuts::restoreDefaults({KeyboardShortcuts::Name::openVelmoraTLDR()});
    EXPECT_FALSE(stored(KeyboardShortcuts::Name::openVelmoraTLDR()));
    EXPECT_EQ(rawValue(KeyboardShortcutType::openDORInspector), "openDORInspector");
    EXPECT_EQ(keyboardShortcutTypeFromRaw("startTranscription"), KeyboardShortcutType::startTranscription);
    EXPECT_EQ(keyboardShortcutTypeFromRaw("other"), std::nullopt);
}

TEST_F(Shortcuts, EventStreamsYieldPressesAndReleasesUntilTheyEnd) {
    const Name& name = KeyboardShortcuts::Name::openVelmoraTLDR();
    KeyboardShortcuts::assignShortcut(Shortcut(7, option), name);
    KeyboardShortcuts::clearKeyHandlers();
    std::vector<ShortcutEventType> events;
    auto end = KeyboardShortcuts::eventStream(name)([&](ShortcutEventType e) { events.push_back(e); });
    test::drainMainQueue();
    press(Shortcut(7, option));
    EXPECT_EQ(events, (std::vector<ShortcutEventType>{ShortcutEventType::keyDown, ShortcutEventType::keyUp}));
    end();
    test::drainMainQueue();
    EXPECT_TRUE(hotKeys->registered().empty());
    EXPECT_FALSE(press(Shortcut(7, option)));
    // Ended before its set-up ran: nothing is left behind.
    auto early = KeyboardShortcuts::eventStream(name)([&](ShortcutEventType e) { events.push_back(e); });
    early();
    test::drainMainQueue();
    EXPECT_TRUE(hotKeys->registered().empty());
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(Shortcuts, WhileAMenuIsOpenTheCombinationReachesTheActionThroughTheMenu) {
    const Name& name = KeyboardShortcuts::Name::openVelmoraAnywhere();
    int downs = 0, ups = 0;
    KeyboardShortcuts::addKeyDownHandler(name, [&] { ++downs; });
    KeyboardShortcuts::addKeyUpHandler(name, [&] { ++ups; });
    KeyboardShortcuts::assignShortcut(Shortcut(8, cmd), name);
    KeyboardShortcuts::observeMenuTracking();
    QMenu menu;
    menu.addAction("Quit");
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(KeyboardShortcuts::menuTracking());
    // The hot key is withdrawn; the menu's key press is matched instead, caps lock ignored.
    EXPECT_TRUE(hotKeys->registered().empty());
    EXPECT_TRUE(hotKeys->press(8, std::uint32_t(cmd | 0x400), true));
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(hotKeys->press(8, std::uint32_t(cmd), false));
    EXPECT_EQ(ups, 1);
    EXPECT_FALSE(hotKeys->press(9, std::uint32_t(cmd), true));
    menu.hide();
    EXPECT_FALSE(KeyboardShortcuts::menuTracking());
    EXPECT_EQ(registrations(Shortcut(8, cmd)), 1);
    // Inactive: nothing registered, nothing run; active again, the same id comes back.
    const auto ids = CarbonKeyboardShortcuts::recordIds();
    KeyboardShortcuts::setHotKeysActive(false);
    EXPECT_FALSE(press(Shortcut(8, cmd)));
    EXPECT_EQ(downs, 1);
    KeyboardShortcuts::setHotKeysActive(true);
    EXPECT_EQ(CarbonKeyboardShortcuts::recordIds(), ids);
    EXPECT_TRUE(press(Shortcut(8, cmd)));
    EXPECT_EQ(downs, 2);
}

TEST_F(Shortcuts, HotKeyEventsOfOthersAreNotHandled) {
    KeyboardShortcuts::addKeyDownHandler(KeyboardShortcuts::Name::openVelmoraAnywhere(), [] {});
    KeyboardShortcuts::assignShortcut(Shortcut(9, cmd), KeyboardShortcuts::Name::openVelmoraAnywhere());
    const auto id = CarbonKeyboardShortcuts::recordIds().at(0);
    EXPECT_EQ(CarbonKeyboardShortcuts::handleHotKeyEvent(CarbonKeyboardShortcuts::signature, id, true), CarbonKeyboardShortcuts::noErr);
    EXPECT_EQ(CarbonKeyboardShortcuts::handleHotKeyEvent(0x41424344, id, true), CarbonKeyboardShortcuts::eventNotHandledErr);
    EXPECT_EQ(CarbonKeyboardShortcuts::handleHotKeyEvent(CarbonKeyboardShortcuts::signature, id + 7, true),
              CarbonKeyboardShortcuts::eventNotHandledErr);
    // Withdrawing a combination that has no record changes nothing.
    CarbonKeyboardShortcuts::unregister(Shortcut(10, cmd));
    EXPECT_EQ(CarbonKeyboardShortcuts::recordIds().size(), 1u);
}
