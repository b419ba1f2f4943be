#include "VelmoraKit/system/FileManager.h"

#include <string>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/AtomicFile.h"

namespace velmora {
namespace fs = std::filesystem;
namespace file_manager {
namespace {


bool existsNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Files through the atomic writer, folders entry by entry, links as links.
std::expected<void, std::error_code> copyItem(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const auto status = fs::symlink_status(from, ec);
    if (ec) return std::unexpected(ec);
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, ec);
        if (ec) return std::unexpected(ec);
        return {};
    }
    if (!fs::is_directory(status)) return AtomicFile::copy(from, to);
    if (!fs::create_directory(to, ec)) return std::unexpected(ec ? ec : std::make_error_code(std::errc::file_exists));
    for (fs::directory_iterator it(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (auto copied = copyItem(it->path(), to / it->path().filename()); !copied) return copied;
    }
    if (ec) return std::unexpected(ec);
    return {};
}

} // namespace
} // namespace file_manager

std::expected<void, std::error_code> FileManager::copyItemSafe(const fs::path& at, const fs::path& to,
                                                               SafeCopy safeCopyBy) {
    if (!file_manager::existsNoFollow(to)) return file_manager::copyItem(at, to);
    if (safeCopyBy == SafeCopy::deleting) {
        std::error_code ec;
        fs::remove_all(to, ec);
        if (ec) return std::unexpected(ec);
        return file_manager::copyItem(at, to);
    }
    const auto folder = to.parent_path();
    const auto stem = to.stem().string();
    const auto extension = to.extension().string();
    for (int n = 1;; ++n) {
        const auto candidate = folder / (stem + "-" + std::to_string(n) + extension);
        if (!file_manager::existsNoFollow(candidate)) return file_manager::copyItem(at, candidate);
    }
}

bool FileManager::directoryExists(const fs::path& url) {
    std::error_code ec;
    return fs::is_directory(url, ec);
}

bool FileManager::createDirectoryIfNeeded(const fs::path& url) {
    if (directoryExists(url)) return true;
    std::error_code ec;
    fs::create_directories(url, ec);
    if (ec || !directoryExists(url)) {
        if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
        Log::error(std::nullopt,
                   [&] { return "failed to create directory " + url.string() + ": " + ec.message(); });
        return false;
    }
    return true;
}

} // namespace velmora
