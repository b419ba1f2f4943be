#pragma once
// The application's desktop settings held in memory, for tests to read.
#include <map>
#include <mutex>

#include "Platform/SharedApplication.h"

namespace velmora::platform::sim {

class SimulatedSharedApplication final : public SharedApplication {
public:
    // Creates one and installs it as `SharedApplication::shared()`. It belongs to the application, so loading a scenario leaves it alone.
    static std::shared_ptr<SimulatedSharedApplication> install();

    void setActivationPolicy(ActivationPolicy policy) override;
    std::optional<ActivationPolicy> activationPolicy() const override;
    void setConnectionProperty(const std::string& key, bool value) override;

    std::optional<bool> connectionProperty(const std::string& key) const;
    void reset();

private:
    mutable std::mutex lock_;
    std::optional<ActivationPolicy> policy_;
    std::map<std::string, bool> properties_;
};

} // namespace velmora::platform::sim
