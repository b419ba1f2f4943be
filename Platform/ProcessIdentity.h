#pragma once
// Identity of the running process and thread, and whether a debugger traces it.
#include <cstdint>
#include <string>

namespace velmora::platform {

struct ProcessIdentity {
    static std::int32_t pid();
    // Short name of the running program (no directory).
    static const std::string& processName();
    // The kernel's number for the calling thread.
    static std::uint64_t threadNumber();
    // True when a debugger (or any tracer) is attached to this process.
    static bool isTraced();
};

} // namespace velmora::platform
