#pragma once
// The text of a stored global shortcut as the dot shows it: the modifiers
// and the key as this desktop names them ("Meta+Alt+S").
#include <optional>
#include <string>
#include <string_view>

namespace velmora::app {

// None when no shortcut is stored under the name.
std::optional<std::string> storedShortcutText(std::string_view name);

} // namespace velmora::app
