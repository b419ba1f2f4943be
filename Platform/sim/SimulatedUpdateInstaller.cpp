#include "Platform/sim/SimulatedUpdateInstaller.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedUpdateInstaller> SimulatedUpdateInstaller::install() {
    auto installer = std::make_shared<SimulatedUpdateInstaller>();
    UpdateInstaller::install(installer);
    return installer;
}

bool SimulatedUpdateInstaller::install(const std::filesystem::path& archive, const std::string& version, bool relaunch) {
    std::lock_guard guard(lock_);
    installations_.push_back({archive, version, relaunch});
    return true;
}

std::vector<SimulatedUpdateInstaller::Installation> SimulatedUpdateInstaller::installations() const {
    std::lock_guard guard(lock_);
    return installations_;
}

} // namespace velmora::platform::sim
