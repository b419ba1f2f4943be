#pragma once
// Free space of the volume that holds a path.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace velmora::platform {

class DiskSpace {
public:
    virtual ~DiskSpace() = default;

    // Bytes available to the user on the volume of `path`; nothing when the
    // volume cannot be asked.
    virtual std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) = 0;

    // This machine's volumes unless another is installed.
    static std::shared_ptr<DiskSpace> shared();
    static void install(std::shared_ptr<DiskSpace> space);
};

} // namespace velmora::platform
