#include "Velmora/app/CarbonKeyboardShortcuts.h"

#include <map>
#include <optional>

#include "Platform/HotKeys.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace carbon_keyboard_shortcuts {
namespace {

using Shortcut = KeyboardShortcuts::Shortcut;

struct HotKey {
    Shortcut shortcut;
    std::uint32_t carbonHotKeyId = 0;
    // The system's handle while registered; none while withdrawn.
    std::optional<platform::HotKeys::Token> carbonHotKey;
    CarbonKeyboardShortcuts::Callback onKeyDown;
    CarbonKeyboardShortcuts::Callback onKeyUp;
};

struct State {
    std::map<std::uint32_t, HotKey> hotKeys;
    std::uint32_t counter = 0;
    bool handlerInstalled = false;
    bool hotKeyEvents = false;
    bool rawKeyEvents = false;
};

State& state() {
    static auto* s = new State;
    return *s;
}

// The system's registration of one record, reporting to the record by its id.
std::optional<platform::HotKeys::Token> registerWithSystem(const Shortcut& shortcut, std::uint32_t id) {
    return platform::HotKeys::shared()->registerHotKey(
        std::uint16_t(shortcut.carbonKeyCode), std::uint32_t(shortcut.carbonModifiers), [id](bool pressed) {
            auto deliver = [id, pressed] {
                CarbonKeyboardShortcuts::handleHotKeyEvent(CarbonKeyboardShortcuts::signature, id, pressed);
            };
            if (DispatchQueue::isMainThread()) deliver();
            else DispatchQueue::main().async(deliver);
        });
}

void suspendAll() {
    for (auto& [id, hotKey] : state().hotKeys) {
        if (hotKey.carbonHotKey) platform::HotKeys::shared()->unregisterHotKey(*hotKey.carbonHotKey);
        hotKey.carbonHotKey.reset();
    }
}

void restoreAll() {
    auto& hotKeys = state().hotKeys;
    for (auto it = hotKeys.begin(); it != hotKeys.end();) {
        if (it->second.carbonHotKey) {
            ++it;
            continue;
        }
        it->second.carbonHotKey = registerWithSystem(it->second.shortcut, it->first);
        // A combination taken meanwhile is lost for good.
        it = it->second.carbonHotKey ? std::next(it) : hotKeys.erase(it);
    }
}

void setRawKeyEvents(bool on) {
    auto& s = state();
    if (s.rawKeyEvents == on) return;
    s.rawKeyEvents = on;
    if (!on) {
        platform::HotKeys::shared()->setApplicationKeyHandler({});
        return;
    }
    platform::HotKeys::shared()->setApplicationKeyHandler([](std::uint16_t keyCode, std::uint32_t modifiers, bool pressed) {
        return CarbonKeyboardShortcuts::handleRawKeyEvent(keyCode, modifiers, pressed) == CarbonKeyboardShortcuts::noErr;
    });
}

} // namespace
} // namespace carbon_keyboard_shortcuts

bool CarbonKeyboardShortcuts::registerShortcut(const carbon_keyboard_shortcuts::Shortcut& shortcut, Callback onKeyDown, Callback onKeyUp) {
    auto& s = carbon_keyboard_shortcuts::state();
    const std::uint32_t id = ++s.counter;
    const auto token = carbon_keyboard_shortcuts::registerWithSystem(shortcut, id);
    if (!token) return false;
    s.hotKeys[id] = carbon_keyboard_shortcuts::HotKey{shortcut, id, token, std::move(onKeyDown), std::move(onKeyUp)};
    if (!s.handlerInstalled) {
        s.handlerInstalled = true;
        updateEventHandler();
    }
    return true;
}

void CarbonKeyboardShortcuts::unregister(const carbon_keyboard_shortcuts::Shortcut& shortcut) {
    auto& hotKeys = carbon_keyboard_shortcuts::state().hotKeys;
    for (auto it = hotKeys.begin(); it != hotKeys.end();) {
        if (it->second.shortcut.carbonKeyCode == shortcut.carbonKeyCode &&
            it->second.shortcut.carbonModifiers == shortcut.carbonModifiers) {
            if (it->second.carbonHotKey) platform::HotKeys::shared()->unregisterHotKey(*it->second.carbonHotKey);
            it = hotKeys.erase(it);
        } else {
            ++it;
        }
    }
}

void CarbonKeyboardShortcuts::updateEventHandler() {
    auto& s = carbon_keyboard_shortcuts::state();
    if (!s.handlerInstalled) return;
    const bool active = KeyboardShortcuts::hotKeysActive();
    const bool tracking = KeyboardShortcuts::menuTracking();
    if (active && tracking) {
        carbon_keyboard_shortcuts::suspendAll();
        s.hotKeyEvents = false;
        carbon_keyboard_shortcuts::setRawKeyEvents(true);
    } else if (active) {
        carbon_keyboard_shortcuts::restoreAll();
        carbon_keyboard_shortcuts::setRawKeyEvents(false);
        s.hotKeyEvents = true;
    } else {
        carbon_keyboard_shortcuts::suspendAll();
        s.hotKeyEvents = false;
        carbon_keyboard_shortcuts::setRawKeyEvents(false);
    }
}

int CarbonKeyboardShortcuts::handleHotKeyEvent(std::uint32_t hotKeySignature, std::uint32_t id, bool pressed) {
    auto& s = carbon_keyboard_shortcuts::state();
    if (!s.hotKeyEvents || hotKeySignature != signature) return eventNotHandledErr;
    auto it = s.hotKeys.find(id);
    if (it == s.hotKeys.end()) return eventNotHandledErr;
    // Copies: the callback may change the table.
    const carbon_keyboard_shortcuts::Shortcut shortcut = it->second.shortcut;
    const Callback callback = pressed ? it->second.onKeyDown : it->second.onKeyUp;
    if (callback) callback(shortcut);
    return noErr;
}

int CarbonKeyboardShortcuts::handleRawKeyEvent(std::uint16_t keyCode, std::uint32_t modifiers, bool pressed) {
    auto& s = carbon_keyboard_shortcuts::state();
    if (!s.rawKeyEvents) return eventNotHandledErr;
    // Caps lock and the other bits take no part.
    const auto carbon = ModifierFlags::fromCarbon(modifiers).carbonModifiers();
    for (const auto& [id, hotKey] : s.hotKeys) {
        if (hotKey.shortcut.carbonKeyCode != keyCode || hotKey.shortcut.carbonModifiers != carbon) continue;
        const carbon_keyboard_shortcuts::Shortcut shortcut = hotKey.shortcut;
        const Callback callback = pressed ? hotKey.onKeyDown : hotKey.onKeyUp;
        if (callback) callback(shortcut);
        return noErr;
    }
    return eventNotHandledErr;
}

std::vector<std::uint32_t> CarbonKeyboardShortcuts::recordIds() {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, hotKey] : carbon_keyboard_shortcuts::state().hotKeys) ids.push_back(id);
    return ids;
}

void CarbonKeyboardShortcuts::resetForTesting() {
    carbon_keyboard_shortcuts::suspendAll();
    carbon_keyboard_shortcuts::setRawKeyEvents(false);
    auto& s = carbon_keyboard_shortcuts::state();
    s.hotKeys.clear();
    s.counter = 0;
    s.handlerInstalled = false;
    s.hotKeyEvents = false;
}

} // namespace velmora::app
