#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

SimulatedDesktop& SimulatedDesktop::shared() {
    static SimulatedDesktop desktop;
    return desktop;
}

void SimulatedDesktop::registerFacility(std::string name, std::function<void()> reset) {
    std::lock_guard guard(lock_);
    for (auto& f : facilities_) {
        if (f.name == name) {
            f.reset = std::move(reset);
            return;
        }
    }
    facilities_.push_back({std::move(name), std::move(reset)});
}

std::vector<std::string> SimulatedDesktop::facilities() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    for (const auto& f : facilities_) names.push_back(f.name);
    return names;
}

void SimulatedDesktop::reset() {
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard guard(lock_);
        for (const auto& f : facilities_) resets.push_back(f.reset);
    }
    for (auto& r : resets) r();
}

} // namespace velmora::platform::sim
