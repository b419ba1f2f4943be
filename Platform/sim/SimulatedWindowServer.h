#pragma once
// A window server held in memory: tests set its windows (front to back) and
// screens, and can make it give no answer.
#include <mutex>

#include "Platform/WindowServer.h"

namespace velmora::platform::sim {

class SimulatedWindowServer final : public WindowServer {
public:
    // Creates one, installs it as `WindowServer::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedWindowServer> install();

    std::optional<std::vector<WindowInfo>> windowList(ListOption option, WindowNumber relativeTo = 0) const override;
    std::vector<ScreenInfo> screens() const override;

    // Front to back.
    void setWindows(std::vector<WindowInfo> windows);
    // In front of the others; replaces a window with the same number.
    void addWindow(WindowInfo window);
    void removeWindow(WindowNumber number);
    void setScreens(std::vector<ScreenInfo> screens);
    // While unavailable, listings give no answer.
    void setAvailable(bool available);
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<WindowInfo> windows_;
    std::vector<ScreenInfo> screens_;
    bool available_ = true;
};

} // namespace velmora::platform::sim
