#pragma once
// The text of a stored global shortcut as the dot shows it: the modifier
// symbols, then the key's text capitalised.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::app {

// None when no shortcut is stored under the name.
std::optional<std::string> storedShortcutText(std::string_view name);

} // namespace velmora::app
