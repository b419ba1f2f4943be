#pragma once
// Launch at login held in memory: the current setting and every change asked for.
#include <mutex>
#include <vector>

#include "Platform/LoginItems.h"

namespace velmora::platform::sim {

class SimulatedLoginItems final : public LoginItems {
public:
    // Creates one and installs it as `LoginItems::shared()`. It belongs to the application, so loading a scenario leaves it alone.
    static std::shared_ptr<SimulatedLoginItems> install();

    bool setLaunchAtLogin(bool enabled) override;
    bool launchAtLogin() const override;

    std::vector<bool> requests() const;
    // While refusing, changes fail and are still recorded.
    void setRefusing(bool refusing);
    void reset();

private:
    mutable std::mutex lock_;
    bool enabled_ = false;
    bool refusing_ = false;
    std::vector<bool> requests_;
};

} // namespace velmora::platform::sim
