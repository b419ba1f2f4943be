#pragma once
// This process's own figures from /proc/self, for benchmarks that measure
// memory in-process.
#include <fstream>
#include <string>

namespace velmora::bench {

// A "Field:" of /proc/self/status in KiB (VmRSS:, VmHWM:…), 0 if absent.
inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}

// The peak resident size (VmHWM) counts from here on.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace velmora::bench
