#include "Platform/sim/SimulatedLoginItems.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedLoginItems> SimulatedLoginItems::install() {
    auto items = std::make_shared<SimulatedLoginItems>();
    LoginItems::install(items);
    return items;
}

bool SimulatedLoginItems::setLaunchAtLogin(bool enabled) {
    std::lock_guard guard(lock_);
    requests_.push_back(enabled);
    if (refusing_) return false;
    enabled_ = enabled;
    return true;
}

bool SimulatedLoginItems::launchAtLogin() const {
    std::lock_guard guard(lock_);
    return enabled_;
}

std::vector<bool> SimulatedLoginItems::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void SimulatedLoginItems::setRefusing(bool refusing) {
    std::lock_guard guard(lock_);
    refusing_ = refusing;
}

void SimulatedLoginItems::reset() {
    std::lock_guard guard(lock_);
    enabled_ = false;
    refusing_ = false;
    requests_.clear();
}

} // namespace velmora::platform::sim
