#pragma once
// Power assertions held in memory: what is held, and how many were ever made.
#include <mutex>
#include <vector>

#include "Platform/PowerAssertions.h"

namespace velmora::platform::sim {

class SimulatedPowerAssertions final : public PowerAssertions {
public:
    struct Assertion {
        std::uint32_t identifier;
        std::string type;
        std::uint32_t level;
        std::string name;
    };

    // Creates one, installs it as `PowerAssertions::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedPowerAssertions> install();

    std::uint32_t create(const std::string& type, std::uint32_t level, const std::string& name) override;
    void release(std::uint32_t identifier) override;

    std::vector<Assertion> held() const;
    int createdCount() const;
    // While failing, creation gives 0.
    void setFailing(bool failing);
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<Assertion> held_;
    std::uint32_t next_ = 1;
    int created_ = 0;
    bool failing_ = false;
};

} // namespace velmora::platform::sim
