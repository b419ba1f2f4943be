#pragma once
// File operations beside Persister: a copy that never overwrites by accident,
// a folder test and an on-demand folder creation.
#include <expected>
#include <filesystem>
#include <system_error>

namespace velmora {

class FileManager {
public:
    FileManager() = delete;

    // What a copy does when something exists at the destination.
    enum class SafeCopy {
        duplicating, // copies to "name-1.ext" (or -2, ...) beside it, leaving every existing file alone
        deleting,    // deletes what is there first
    };

    // Copies a file (or a folder with its contents) through AtomicFile.
    static std::expected<void, std::error_code> copyItemSafe(const std::filesystem::path& at,
                                                             const std::filesystem::path& to, SafeCopy safeCopyBy);
    // True when a folder exists at the path.
    static bool directoryExists(const std::filesystem::path& url);
    // True when the folder exists afterwards; creates missing parents too.
    static bool createDirectoryIfNeeded(const std::filesystem::path& url);
};

} // namespace velmora
