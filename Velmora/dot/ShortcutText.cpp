#include "Velmora/dot/ShortcutText.h"

namespace velmora::app {

std::optional<std::string> storedShortcutText(std::string_view) { return std::nullopt; }

} // namespace velmora::app
