#pragma once
// Named, user-assignable, system-wide keyboard shortcuts. A shortcut is known
// by its Name; the user's choice for each name is kept in the user defaults
// under "KeyboardShortcuts_<name>" as the JSON text {"carbonKeyCode": n,
// "carbonModifiers": n}. Features attach key-down or key-up actions, or event
// streams, to a name; the registry keeps the matching hot keys registered
// while something needs them and runs the actions when one fires.
//
//   KeyboardShortcuts::addKeyDownHandler(KeyboardShortcuts::Name::openVelmoraAnywhere(), [] { ... });
//   KeyboardShortcuts::assignShortcut(KeyboardShortcuts::Shortcut(0, 0x100), name);   // Cmd-A
//
// Main thread only, except the record and its texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QKeySequence>

#include "Velmora/ui/helpers/LayoutHelpers.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::platform {
struct KeyEvent;
}

namespace velmora::app {

// AppKit's modifier flags (the bits of platform key events).
struct ModifierFlags {
    static constexpr std::uint64_t shift = 0x20000;
    static constexpr std::uint64_t control = 0x40000;
    static constexpr std::uint64_t option = 0x80000;
    static constexpr std::uint64_t command = 0x100000;
    static constexpr std::uint64_t function = 0x800000;

    std::uint64_t rawValue = 0;

    // The flags of the Carbon bits control, option, shift and command; other bits are dropped.
    static ModifierFlags fromCarbon(std::int64_t carbonModifiers);
    // The Carbon bits of control, option, shift and command; other flags are dropped.
    std::int64_t carbonModifiers() const;
    // "⌃⌥⇧⌘" and the globe for the function key, in that order, for the flags set.
    std::string description() const;
    bool operator==(const ModifierFlags&) const = default;
};

class KeyboardShortcuts {
public:
    KeyboardShortcuts() = delete;

    enum class EventType { keyDown, keyUp };
    // The field that records a name's shortcut (ShortcutRecorder.h).
    class Recorder;

    // A virtual key code.
    struct Key {
        std::int64_t rawValue = 0;
        bool operator==(const Key&) const = default;
    };

    // A key code and Carbon modifier bits (command 0x100, shift 0x200, option 0x800, control 0x1000).
    struct Shortcut {
        std::int64_t carbonKeyCode = 0;
        std::int64_t carbonModifiers = 0;

        Shortcut() = default;
        // Keeps only the four Carbon modifier bits.
        Shortcut(std::int64_t carbonKeyCode, std::int64_t carbonModifiers);
        Shortcut(Key key, ModifierFlags modifiers);
        // From a key-down or key-up event; none for any other event.
        static std::optional<Shortcut> fromEvent(std::uint32_t type, const platform::KeyEvent& event);

        Key key() const { return Key{carbonKeyCode}; }
        ModifierFlags modifiers() const { return ModifierFlags::fromCarbon(carbonModifiers); }
        // What the key types: a symbol or name for special keys, else the
        // current layout's text; none when the layout gives none.
        std::optional<std::string> keyCharacter() const;
        // What a menu item takes as its key equivalent; may be empty.
        std::string keyEquivalent() const;
        // The modifier symbols, then the key's text capitalised ("⌘A"); U+FFFD for a key without text.
        std::string description() const;
        // The same written as this desktop writes shortcuts: its modifier names
        // for the keys that press them here (command is Ctrl, control is Meta)
        // and its key names ("Ctrl+Alt+K", "Ctrl+Space").
        std::string displayText() const;
        // The keys that press its modifiers here: command is Ctrl, control is
        // Meta, option is Alt, shift is Shift; other bits are dropped.
        Qt::KeyboardModifiers keyboardModifiers() const;
        // What a menu action takes as its shortcut: the key its key equivalent
        // stands for (this desktop's own key for the keys it names, such as
        // Return, the arrows and F1 to F20; the keypad's key for a keypad key's
        // text; else the equivalent's one character) with keyboardModifiers().
        // Empty when the equivalent stands for no key.
        QKeySequence keySequence() const;

        // {"carbonKeyCode": n, "carbonModifiers": n}; either member order reads.
        std::string toJSON() const;
        static std::optional<Shortcut> fromJSON(std::string_view text);

        bool operator==(const Shortcut&) const = default;
    };

    struct Name {
        std::string rawValue;
        std::optional<Shortcut> defaultShortcut;

        // Stores the default when nothing at all is stored under the name.
        explicit Name(std::string rawValue, std::optional<Shortcut> defaultShortcut = std::nullopt);
        bool operator==(const Name& other) const { return rawValue == other.rawValue; }

        // The application's names, none with a default.
        static const Name& openVelmoraAnywhere();
        static const Name& openVelmoraTLDR();
        static const Name& openDORInspector();
        static const Name& startTranscription();

        std::optional<Shortcut> currentShortcut() const;
        void setCurrentShortcut(std::optional<Shortcut> shortcut) const;
    };

    using Action = std::function<void()>;

    static std::optional<Shortcut> storedShortcut(const Name& name);
    // Stores (replacing and withdrawing the old one) or clears the name's shortcut.
    static void assignShortcut(std::optional<Shortcut> shortcut, const Name& name);
    static void restoreDefaults(const std::vector<Name>& names);
    // Actions are never removed one by one.
    static void addKeyDownHandler(const Name& name, Action action);
    static void addKeyUpHandler(const Name& name, Action action);
    // Drops the attached actions (not the streams) and their hot keys.
    static void clearKeyHandlers();
    static void activate(const std::vector<Name>& names);
    static void deactivate(const std::vector<Name>& names);
    // The name's key-down and key-up events, as views' onShortcutEvent takes them:
    // calling it registers `yield` (later, on the main queue) and gives back what ends it.
    static ShortcutEventStream eventStream(const Name& name);
    // The same events of one type only.
    static ShortcutEventStream eventStream(EventType type, const Name& name);
    // One signal per event of `type`. Unlike eventStream, the registration is
    // made and removed at once, on the calling (main) thread.
    using SignalStream = std::function<std::function<void()>(std::function<void()> yield)>;
    static SignalStream signalStream(EventType type, const Name& name);
    static void announceChange(const Name& name);
    // Once per process: a menu being tracked withdraws the hot keys.
    static void observeMenuTracking();

    // Sent with the name whenever its stored shortcut changes.
    static PassthroughSubject<Name>& shortcutByNameDidChange();

    // While false no hot key is registered with the system.
    static bool hotKeysActive();
    static void setHotKeysActive(bool active);
    static bool menuTracking();
    static void setMenuTracking(bool tracking);
    // While true, a firing hot key runs no action (the recorder sets it).
    static bool handlersSuspended();
    static void setHandlersSuspended(bool suspended);
    static std::function<void(bool)> onRecordingEnded;
    static std::function<void()> onRecordingCancelled;

    // Shortcuts whose hot key the system accepted and that are not withdrawn for good.
    static std::vector<Shortcut> registeredShortcuts();

    // The Carbon layer's callbacks.
    static void dispatchKeyDown(const Shortcut& shortcut);
    static void dispatchKeyUp(const Shortcut& shortcut);

    // Tests: forgets every handler, stream and registration.
    static void resetForTesting();
};

// The application's shortcuts, in this order.
enum class KeyboardShortcutType { openVelmoraAnywhere, openVelmoraTLDR, openDORInspector, startTranscription };
std::string_view rawValue(KeyboardShortcutType type);
std::optional<KeyboardShortcutType> keyboardShortcutTypeFromRaw(std::string_view raw);
const KeyboardShortcuts::Name& shortcutName(KeyboardShortcutType type);

} // namespace velmora::app
