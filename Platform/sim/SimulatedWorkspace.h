#pragma once
// Running applications held in memory, set by tests and scenarios.
#include <mutex>

#include "Platform/Workspace.h"

namespace velmora::platform::sim {

class SimulatedWorkspace final : public Workspace {
public:
    // Creates one, installs it as `Workspace::shared()` and registers it with
    // the simulated desktop.
    static std::shared_ptr<SimulatedWorkspace> install();

    std::vector<RunningApplication> runningApplications() const override;

    void setRunningApplications(std::vector<RunningApplication> apps);
    // Appends at the end of the list.
    void launch(RunningApplication app);
    void terminate(std::int32_t processIdentifier);
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<RunningApplication> running_;
};

} // namespace velmora::platform::sim
