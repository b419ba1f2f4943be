#include "Platform/TaskInfo.h"

#include <fstream>
#include <unistd.h>

namespace velmora::platform {

std::optional<std::uint64_t> TaskInfo::physicalFootprint() {
    // statm: total and resident size, in pages.
    std::ifstream statm("/proc/self/statm");
    unsigned long long total = 0, resident = 0;
    if (!(statm >> total >> resident)) return std::nullopt;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return std::nullopt;
    return resident * static_cast<std::uint64_t>(page);
}

} // namespace velmora::platform
