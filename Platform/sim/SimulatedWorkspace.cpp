#include "Platform/sim/SimulatedWorkspace.h"

#include <algorithm>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedWorkspace> SimulatedWorkspace::install() {
    auto workspace = std::make_shared<SimulatedWorkspace>();
    Workspace::install(workspace);
    std::weak_ptr<SimulatedWorkspace> weak = workspace;
    SimulatedDesktop::shared().registerFacility("Workspace", [weak] {
        if (auto w = weak.lock()) w->reset();
    });
    return workspace;
}

std::vector<RunningApplication> SimulatedWorkspace::runningApplications() const {
    std::lock_guard guard(lock_);
    return running_;
}

void SimulatedWorkspace::setRunningApplications(std::vector<RunningApplication> apps) {
    std::lock_guard guard(lock_);
    running_ = std::move(apps);
}

void SimulatedWorkspace::launch(RunningApplication app) {
    std::lock_guard guard(lock_);
    running_.push_back(std::move(app));
}

void SimulatedWorkspace::terminate(std::int32_t processIdentifier) {
    std::lock_guard guard(lock_);
    std::erase_if(running_, [&](const auto& a) { return a.processIdentifier == processIdentifier; });
}

void SimulatedWorkspace::reset() {
    std::lock_guard guard(lock_);
    running_.clear();
}

} // namespace velmora::platform::sim
