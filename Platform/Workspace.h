#pragma once
// The desktop's workspace: the applications that are running.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier; // absent for helpers and tools
    std::string localizedName;
    bool operator==(const RunningApplication&) const = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // In the order the desktop lists them.
    virtual std::vector<RunningApplication> runningApplications() const = 0;

    // The workspace in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<Workspace> shared();
    static void install(std::shared_ptr<Workspace> workspace);
};

} // namespace velmora::platform
