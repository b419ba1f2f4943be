#pragma once
// The words the running program was started with, the program path first.
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct LaunchArguments {
    // Read afresh on every call (from the kernel's record of this process)
    // unless replaced.
    static std::vector<std::string> current();
    // Replaces the arguments seen by `current()` (tests), or restores the real ones.
    static void replace(std::optional<std::vector<std::string>> arguments);
};

} // namespace velmora::platform
