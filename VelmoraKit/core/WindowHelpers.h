#pragma once
// Questions about windows by their window-server number. A listing the server
// does not answer counts as no window.
#include <cstdint>
#include <vector>

#include "Platform/WindowServer.h"

namespace velmora {

using platform::WindowInfo;
using platform::WindowNumber;

// The window is listed and the server says it is on screen.
bool isOnScreen(WindowNumber window);
// The server lists this window (cheap: asks for it alone).
bool exists(WindowNumber window);
// Some entry of the full window list, on screen or not, has this number.
bool expensiveExists(WindowNumber window);
// The on-screen windows owned by the process, front to back.
std::vector<WindowInfo> getWindows(std::int32_t pid);

} // namespace velmora
