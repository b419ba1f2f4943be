#include "Platform/DiskSpace.h"

#include <limits>
#include <mutex>

#include <sys/statvfs.h>

namespace velmora::platform {
namespace disk_space {
namespace {

class VolumeDiskSpace final : public DiskSpace {
public:
    std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) override {
        struct statvfs info{};
        if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
        const auto bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
        if (bytes > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
            return std::numeric_limits<std::int64_t>::max();
        }
        return static_cast<std::int64_t>(bytes);
    }
};

// Never destroyed: workers may ask for the facility while the process ends.
std::mutex& installLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::shared_ptr<DiskSpace>& installed() {
    static auto* space = new std::shared_ptr<DiskSpace>;
    return *space;
}

} // namespace
} // namespace disk_space

std::shared_ptr<DiskSpace> DiskSpace::shared() {
    std::lock_guard guard(disk_space::installLock());
    auto& current = disk_space::installed();
    if (!current) current = std::make_shared<disk_space::VolumeDiskSpace>();
    return current;
}

void DiskSpace::install(std::shared_ptr<DiskSpace> space) {
    std::lock_guard guard(disk_space::installLock());
    disk_space::installed() = std::move(space);
}

} // namespace velmora::platform
