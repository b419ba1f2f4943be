#pragma once
// The application's desktop settings held in memory, for tests to read.
// The application starts active; tests make it inactive and active again.
#include <atomic>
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
    bool isActive() const override;
    void activate() override { setActive(true); }
    // Counted, for tests to read.
    void beep() override { ++beeps_; }
    int beeps() const { return beeps_.load(); }
    // Quits the Qt application's event loop (a no-op while none runs, as in
    // tests); counted, for tests to read.
    void terminate() override;
    int terminations() const { return terminations_.load(); }
    int addActiveObserver(std::function<void(bool active)> changed) override;
    void removeActiveObserver(int token) override;
    // Tells the observers when it changes.
    void setActive(bool active);

    std::optional<bool> connectionProperty(const std::string& key) const;
    void reset();

private:
    mutable std::mutex lock_;
    std::optional<ActivationPolicy> policy_;
    std::map<std::string, bool> properties_;
    bool active_ = true;
    std::atomic<int> beeps_{0};
    std::atomic<int> terminations_{0};
    std::map<int, std::function<void(bool)>> activeObservers_;
    int nextToken_ = 1;
};

} // namespace velmora::platform::sim
