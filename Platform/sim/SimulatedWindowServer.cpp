#include "Platform/sim/SimulatedWindowServer.h"

#include <algorithm>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedWindowServer> SimulatedWindowServer::install() {
    auto server = std::make_shared<SimulatedWindowServer>();
    WindowServer::install(server);
    std::weak_ptr<SimulatedWindowServer> weak = server;
    SimulatedDesktop::shared().registerFacility("WindowServer", [weak] {
        if (auto s = weak.lock()) s->reset();
    });
    return server;
}

std::optional<std::vector<WindowInfo>> SimulatedWindowServer::windowList(ListOption option,
                                                                        WindowNumber relativeTo) const {
    std::lock_guard guard(lock_);
    if (!available_) return std::nullopt;
    std::vector<WindowInfo> listed;
    for (const auto& window : windows_) {
        switch (option) {
        case ListOption::all:
            listed.push_back(window);
            break;
        case ListOption::onScreenOnly:
            if (window.isOnScreen.value_or(false)) listed.push_back(window);
            break;
        case ListOption::includingWindow:
            if (window.number == relativeTo) listed.push_back(window);
            break;
        }
    }
    return listed;
}

std::vector<ScreenInfo> SimulatedWindowServer::screens() const {
    std::lock_guard guard(lock_);
    return screens_;
}

void SimulatedWindowServer::setWindows(std::vector<WindowInfo> windows) {
    std::lock_guard guard(lock_);
    windows_ = std::move(windows);
}

void SimulatedWindowServer::addWindow(WindowInfo window) {
    std::lock_guard guard(lock_);
    std::erase_if(windows_, [&](const WindowInfo& w) { return w.number == window.number; });
    windows_.insert(windows_.begin(), std::move(window));
}

void SimulatedWindowServer::removeWindow(WindowNumber number) {
    std::lock_guard guard(lock_);
    std::erase_if(windows_, [&](const WindowInfo& w) { return w.number == number; });
}

void SimulatedWindowServer::setScreens(std::vector<ScreenInfo> screens) {
    std::lock_guard guard(lock_);
    screens_ = std::move(screens);
}

void SimulatedWindowServer::setAvailable(bool available) {
    std::lock_guard guard(lock_);
    available_ = available;
}

void SimulatedWindowServer::reset() {
    std::lock_guard guard(lock_);
    windows_.clear();
    screens_.clear();
    available_ = true;
}

} // namespace velmora::platform::sim
