#include "VelmoraKit/core/WindowHelpers.h"

#include <algorithm>

namespace velmora {

using platform::WindowServer;

bool isOnScreen(WindowNumber window) {
    auto list = WindowServer::shared()->windowList(WindowServer::ListOption::includingWindow, window);
    return list && list->size() == 1 && list->front().isOnScreen.value_or(false);
}

bool exists(WindowNumber window) {
    auto list = WindowServer::shared()->windowList(WindowServer::ListOption::includingWindow, window);
    return list && !list->empty();
}

bool expensiveExists(WindowNumber window) {
    auto list = WindowServer::shared()->windowList(WindowServer::ListOption::all);
    return list && std::any_of(list->begin(), list->end(), [&](const WindowInfo& w) { return w.number == window; });
}

std::vector<WindowInfo> getWindows(std::int32_t pid) {
    std::vector<WindowInfo> owned;
    auto list = WindowServer::shared()->windowList(WindowServer::ListOption::onScreenOnly);
    if (!list) return owned;
    std::copy_if(list->begin(), list->end(), std::back_inserter(owned),
                 [&](const WindowInfo& w) { return w.ownerPID == pid; });
    return owned;
}

} // namespace velmora
