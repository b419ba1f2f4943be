#pragma once
// Turns a shortcut into a system-wide hot key, keeps one record per
// registered hot key and runs the record's key-down or key-up callback when
// it fires. While a menu is tracked the hot keys are withdrawn and the
// application's own key presses are matched against the records instead.
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "Velmora/app/KeyboardShortcuts.h"

namespace velmora::app {

class CarbonKeyboardShortcuts {
public:
    CarbonKeyboardShortcuts() = delete;

    using Shortcut = KeyboardShortcuts::Shortcut;
    using Callback = std::function<void(const Shortcut&)>;

    static constexpr std::uint32_t signature = 0x53534B53;  // "SSKS"
    static constexpr int noErr = 0;
    static constexpr int eventNotHandledErr = -9874;

    // True once the system accepted the hot key; a refusal keeps no record.
    static bool registerShortcut(const Shortcut& shortcut, Callback onKeyDown, Callback onKeyUp);
    // Withdraws and forgets every hot key with the shortcut's key code and modifiers.
    static void unregister(const Shortcut& shortcut);
    // Brings the hot keys in line with KeyboardShortcuts' hotKeysActive and menuTracking.
    static void updateEventHandler();

    // A hot key's press or release as the system reports it.
    static int handleHotKeyEvent(std::uint32_t hotKeySignature, std::uint32_t id, bool pressed);
    // A key press of the application while a menu is tracked (Carbon modifier bits).
    static int handleRawKeyEvent(std::uint16_t keyCode, std::uint32_t modifiers, bool pressed);

    // Ids of the records kept now, in id order.
    static std::vector<std::uint32_t> recordIds();
    static void resetForTesting();
};

} // namespace velmora::app
