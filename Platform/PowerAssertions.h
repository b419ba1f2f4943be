#pragma once
// Assertions that keep the machine or its display from sleeping while held.
#include <cstdint>
#include <memory>
#include <string>

namespace velmora::platform {

inline constexpr const char* kAssertionTypeNoDisplaySleep = "NoDisplaySleepAssertion";
inline constexpr std::uint32_t kAssertionLevelOn = 255;

class PowerAssertions {
public:
    virtual ~PowerAssertions() = default;

    // The new assertion's identifier; 0 when none was created.
    virtual std::uint32_t create(const std::string& type, std::uint32_t level, const std::string& name) = 0;
    virtual void release(std::uint32_t identifier) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<PowerAssertions> shared();
    static void install(std::shared_ptr<PowerAssertions> assertions);
};

} // namespace velmora::platform
