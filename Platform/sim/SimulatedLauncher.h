#pragma once
// A launcher that records what would have been started instead of starting it.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Launcher.h"

namespace velmora::platform::sim {

class SimulatedLauncher final : public Launcher {
public:
    struct Launch {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Launch&) const = default;
    };

    // Creates a simulated launcher, installs it as `Launcher::shared()` and
    // registers it with the simulated desktop.
    static std::shared_ptr<SimulatedLauncher> install();

    bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override;

    std::vector<Launch> launches() const;
    // Makes the next starts fail (they are still recorded).
    void setFailing(bool failing);
    // Called with every recorded launch, on the caller's thread.
    void setObserver(std::function<void(const Launch&)> observer);
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<Launch> launches_;
    bool failing_ = false;
    std::function<void(const Launch&)> observer_;
};

} // namespace velmora::platform::sim
