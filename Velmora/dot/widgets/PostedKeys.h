#pragma once
// Key presses posted to the frontmost application for the AI widgets, and
// the clipboard helpers around them. The pause between a modified key's down
// and up is a timer on the main queue: the main thread never sleeps.
#include <functional>

#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app::postedKeys {

// Main thread. Key-down with Command now, key-up `pause` seconds later; `done` then.
void commandPress(KeyCodes key, std::function<void()> done = {});
inline constexpr double pause = 0.05;

// Whether the item is a password or other content the copying application
// asks clipboard readers to leave alone.
bool isConcealed(const platform::PasteboardItem& item);
// The item's plain text, when it has any.
std::optional<std::string> plainText(const platform::PasteboardItem& item);

} // namespace velmora::app::postedKeys
