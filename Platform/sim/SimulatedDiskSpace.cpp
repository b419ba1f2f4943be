#include "Platform/sim/SimulatedDiskSpace.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedDiskSpace> SimulatedDiskSpace::install() {
    auto space = std::make_shared<SimulatedDiskSpace>();
    DiskSpace::install(space);
    std::weak_ptr<SimulatedDiskSpace> weak = space;
    SimulatedDesktop::shared().registerFacility("diskSpace", [weak] {
        if (auto s = weak.lock()) s->reset();
    });
    return space;
}

std::optional<std::int64_t> SimulatedDiskSpace::availableBytes(const std::filesystem::path&) {
    std::lock_guard guard(lock_);
    return available_;
}

void SimulatedDiskSpace::setAvailableBytes(std::optional<std::int64_t> bytes) {
    std::lock_guard guard(lock_);
    available_ = bytes;
}

void SimulatedDiskSpace::reset() {
    std::lock_guard guard(lock_);
    available_ = plenty;
}

} // namespace velmora::platform::sim
