#pragma once
// The one way the system writes a file.
//
//   if (auto written = AtomicFile::write(path, text); !written) { ... written.error() ... }
//
// The bytes go to a hidden temporary file in the destination's own folder
// (".<name>.XXXXXX", so folder listings that skip hidden entries never see a
// half-written file), which is flushed to disk and then renamed over the
// destination, and the folder's entry is flushed too. A reader, or the next
// launch after a crash, sees either the old file or the whole new one, never a
// torn one. A destination that is a symbolic link is replaced by the file, not
// written through. Missing parent folders are not created. Files are readable
// and writable by the user only (0600).
//
// A writer holds a lock on its temporary file until the rename, so one left by
// a writer that died (the lock goes with the process) is told from one being
// written now. The first write into a folder in this process removes the
// stale ones there; removeStaleTemporaries() sweeps folders at start.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace velmora {

class AtomicFile {
public:
    AtomicFile() = delete;

    static std::expected<void, std::error_code> write(const std::filesystem::path& path,
                                                      std::span<const std::byte> bytes);
    static std::expected<void, std::error_code> write(const std::filesystem::path& path, std::string_view text);
    // The bytes of the regular file at `source`, written to `destination` as above.
    static std::expected<void, std::error_code> copy(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination);
    // Removes the temporary files of writers that are gone from `folder` (and
    // its subfolders, links not followed); gives how many were removed.
    static std::size_t removeStaleTemporaries(const std::filesystem::path& folder);
};

} // namespace velmora
