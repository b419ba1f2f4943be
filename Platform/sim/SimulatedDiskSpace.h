#pragma once
// A volume whose free space the test sets.
#include <memory>
#include <mutex>

#include "Platform/DiskSpace.h"

namespace velmora::platform::sim {

class SimulatedDiskSpace final : public DiskSpace {
public:
    // Creates one with plenty of room, installs it as `DiskSpace::shared()`
    // and registers it with the simulated desktop.
    static std::shared_ptr<SimulatedDiskSpace> install();

    std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) override;

    // Nothing makes the query fail.
    void setAvailableBytes(std::optional<std::int64_t> bytes);
    void reset();

private:
    static constexpr std::int64_t plenty = std::int64_t{100} << 30;
    mutable std::mutex lock_;
    std::optional<std::int64_t> available_ = plenty;
};

} // namespace velmora::platform::sim
