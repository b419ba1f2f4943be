#include "VelmoraKit/system/AtomicFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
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

// Fills a hidden temporary file beside `path` with `fill`, then puts it in place.
template <class Fill>
std::expected<void, std::error_code> replaceWith(const std::filesystem::path& path, Fill&& fill) {
    if (path.filename().empty()) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";

    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(lastError());

    auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
        ::unlink(temp.c_str());
        return std::unexpected(error);
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !fill(fd) || ::fsync(fd) != 0) {
        const auto error = lastError();
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0) return fail(lastError());
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(lastError());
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

std::expected<void, std::error_code> AtomicFile::write(const std::filesystem::path& path, std::string_view text) {
    return write(path, std::as_bytes(std::span(text.data(), text.size())));
}

} // namespace velmora
