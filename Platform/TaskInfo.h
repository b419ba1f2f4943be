#pragma once
// What the kernel counts for the running process.
#include <cstdint>
#include <optional>

namespace velmora::platform {

struct TaskInfo {
    // The memory the process holds in physical pages, in bytes; absent when the kernel does not say.
    static std::optional<std::uint64_t> physicalFootprint();
};

} // namespace velmora::platform
