#include "VelmoraKit/system/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

bool writeAll(int fd, const std::byte* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// ".<name>.XXXXXX", the names mkostemp gives our temporary files.
bool isTemporaryName(std::string_view name) {
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    return std::all_of(name.end() - 6, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// Removes `file` when it is a temporary file whose writer is gone: nobody
// holds its lock, and the name still leads to the file that was locked.
bool removeIfStale(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held{};
    struct stat named{};
    const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                       ::lstat(file.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
                       named.st_dev == held.st_dev;
    const bool removed = stale && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

std::size_t removeStaleIn(const std::filesystem::path& folder, bool recursive) {
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto name = it->path().filename().string();
        std::error_code typeError;
        if (recursive && it->is_directory(typeError) && !it->is_symlink(typeError)) {
            removed += removeStaleIn(it->path(), true);
        } else if (isTemporaryName(name) && removeIfStale(it->path())) {
            ++removed;
        }
    }
    return removed;
}

// Each folder is cleaned before this process first writes into it: later
// leftovers can only come from writers of another process that died since.
void cleanFolderOnce(const std::filesystem::path& folder) {
    struct Cleaned {
        std::mutex lock;
        std::set<std::string> folders;
    };
    static Cleaned* cleaned = new Cleaned; // never destroyed: writers may run during exit
    {
        std::lock_guard guard(cleaned->lock);
        if (!cleaned->folders.insert(folder.lexically_normal().string()).second) return;
    }
    removeStaleIn(folder, false);
}

// A fresh, locked temporary file beside the destination. A sweep may take a
// file between its creation and the lock; then another is made.
int lockedTemporary(std::string& temp, const std::string& pattern) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = pattern;
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st{};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Fills a hidden temporary file beside `path` with `fill`, then puts it in place.
template <class Fill>
std::expected<void, std::error_code> replaceWith(const std::filesystem::path& path, Fill&& fill) {
    if (path.filename().empty()) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    cleanFolderOnce(folder);

    std::string temp;
    const int fd = lockedTemporary(temp, (folder / ("." + path.filename().string() + ".XXXXXX")).string());
    if (fd < 0) return std::unexpected(lastError());

    // The lock is held (the file kept open) until the rename is done.
    auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
        ::unlink(temp.c_str());
        ::close(fd);
        return std::unexpected(error);
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !fill(fd) || ::fsync(fd) != 0) return fail(lastError());
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(lastError());
    ::close(fd); // flushed above: the file in place is whole
    syncFolder(folder);
    return {};
}

} // namespace

std::expected<void, std::error_code> AtomicFile::write(const std::filesystem::path& path,
                                                       std::span<const std::byte> bytes) {
    return replaceWith(path, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

std::expected<void, std::error_code> AtomicFile::copy(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::unexpected(lastError());
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const auto error = !S_ISREG(st.st_mode) && st.st_mode != 0
                               ? std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory
                                                                          : std::errc::invalid_argument)
                               : lastError();
        ::close(in);
        return std::unexpected(error);
    }
    auto result = replaceWith(destination, [&](int fd) {
        std::byte buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n == 0) return true;
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (!writeAll(fd, buffer, static_cast<std::size_t>(n))) return false;
        }
    });
    ::close(in);
    return result;
}

std::size_t AtomicFile::removeStaleTemporaries(const std::filesystem::path& folder) {
    return removeStaleIn(folder, true);
}

std::expected<void, std::error_code> AtomicFile::write(const std::filesystem::path& path, std::string_view text) {
    return write(path, std::as_bytes(std::span(text.data(), text.size())));
}

} // namespace velmora
