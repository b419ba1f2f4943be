#pragma once
// Files the desktop lets a process read only while it holds full disk
// access: the system's privacy database and backup settings, and other
// applications' data in the user's library. Opening them never asks the user.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora::platform {

class ProtectedFiles {
public:
    virtual ~ProtectedFiles() = default;

    // The whole file; absent when it is missing or withheld.
    virtual std::optional<std::string> read(const std::filesystem::path& path) const = 0;
    // Where SQLite may open the database at `path` read-only; absent while
    // the desktop withholds it (a missing file still fails the open).
    virtual std::optional<std::filesystem::path> databaseLocation(const std::filesystem::path& path) const = 0;

    // The simulated desktop's unless another is installed.
    static std::shared_ptr<ProtectedFiles> shared();
    static void install(std::shared_ptr<ProtectedFiles> files);
};

} // namespace velmora::platform
