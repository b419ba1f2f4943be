#include "Velmora/app/ShortcutText.h"

#include "Velmora/app/KeyboardShortcuts.h"

namespace velmora::app {

std::optional<std::string> storedShortcutText(std::string_view name) {
    // The dot's names have no default shortcut: making one stores nothing.
    const auto shortcut = KeyboardShortcuts::storedShortcut(KeyboardShortcuts::Name(std::string(name)));
    if (!shortcut) return std::nullopt;
    return shortcut->displayText();
}

} // namespace velmora::app
