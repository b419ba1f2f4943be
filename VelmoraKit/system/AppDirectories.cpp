#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora {
namespace fs = std::filesystem;
namespace app_directories {
namespace {

using AppDirectory = System::AppDirectory;

constexpr std::array<AppDirectory, 5> directories = {AppDirectory::temp, AppDirectory::queue, AppDirectory::blobs,
                                                     AppDirectory::config, AppDirectory::permissions};
constexpr std::array<std::string_view, 5> folderNames = {"temp", "queue", "blobs", "config", "permissions"};

// Dropped into every directory the lookup creates; clean-up removes only
// directories that hold it, so a folder the application did not make is never
// deleted, whatever approot says.
constexpr std::string_view ownerMarker = ".velmora-directory";

bool isLink(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

bool existsNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path withoutTrailingSeparator(fs::path p) {
    p = p.lexically_normal();
    if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

bool within(const fs::path& inner, const fs::path& outer) {
    const auto rel = inner.lexically_relative(outer);
    return !rel.empty() && *rel.begin() != "..";
}

// Creates every missing folder of `dir` as user-only, without following a
// link in place of the folder being created.
bool createPrivateDirectories(const fs::path& dir, std::error_code& error) {
    fs::path current;
    for (const auto& part : dir) {
        current /= part;
        if (::mkdir(current.c_str(), S_IRWXU) == 0) continue;
        if (errno == EEXIST && fs::is_directory(current, error)) continue;
        if (!error) error = std::error_code(errno == EEXIST ? ENOTDIR : errno, std::generic_category());
        return false;
    }
    return true;
}

// The marker is empty, so it cannot be torn, and it need not outlast a crash
// more than the folder it marks (whose creation is not flushed either): it is
// made in place, without the flushes of a written file that would hold up
// the caller (the main thread at start-up) for each folder.
bool writeMarker(const fs::path& dir) {
    const int fd = ::open((dir / ownerMarker).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Clearing a folder needs it only if it is there: making it first would be
// two writes to the disk for nothing.
enum class Missing { create, skip };

std::optional<fs::path> lookup(AppDirectory which, Missing missing = Missing::create) {
    const std::string_view name = rawValue(which);
    const auto approot = Cloud::shared().approot();
    if (!approot) {
        Log::errorFormat("unable to lookup path %@: approot isn't configured", name);
        return std::nullopt;
    }

    // The folder the directories may not leave, and the root under it.
    fs::path boundary;
    fs::path root;
    const std::string text = *approot + "/" + std::string(name);
    if (text.starts_with("/")) {
        root = withoutTrailingSeparator(*approot);
        boundary = root;
    } else {
        boundary = withoutTrailingSeparator(System::getApplicationSupportDirectory() / "Velmora");
        root = withoutTrailingSeparator(boundary / *approot);
    }
    const bool refused = approot->empty() || !root.has_relative_path() ||
                         (root != boundary && !within(root, boundary));
    if (refused) {
        Log::errorFormat("unable to lookup path %@: approot %@ is not a safe location", name, *approot);
        return std::nullopt;
    }
    const fs::path dir = root / name;

    // Nothing from the boundary down may be a link that leads elsewhere.
    for (fs::path p = dir;; p = p.parent_path()) {
        if (isLink(p)) {
            Log::errorFormat("unable to lookup path %@: %@ is a symbolic link", name, p);
            return std::nullopt;
        }
        if (p == boundary || !p.has_relative_path()) break;
    }

    if (!existsNoFollow(dir)) {
        if (missing == Missing::skip) return std::nullopt;
        std::error_code error;
        bool made = createPrivateDirectories(dir, error);
        if (made && !writeMarker(dir)) made = false;
        if (!made) {
            Log::errorFormat("failed to create directory %@ for key %@", dir, name);
            return std::nullopt;
        }
    }
    return dir;
}

// Removes a directory the lookup created; anything else is left alone.
void removeOwned(const fs::path& dir) {
    std::error_code ec;
    const auto status = fs::symlink_status(dir, ec);
    if (!fs::exists(status)) return;
    const auto marker = fs::symlink_status(dir / ownerMarker, ec);
    if (!fs::is_directory(status) || !fs::is_regular_file(marker)) {
        Log::warnFormat("not removing %@: it was not created by the application", dir);
        return;
    }
    // remove_all does not follow links inside the directory.
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace app_directories

std::string_view rawValue(System::AppDirectory directory) { return app_directories::folderNames[static_cast<std::size_t>(directory)]; }

template <> std::optional<System::AppDirectory> fromRaw<System::AppDirectory>(std::string_view raw) {
    for (std::size_t i = 0; i < app_directories::folderNames.size(); ++i) {
        if (app_directories::folderNames[i] == raw) return app_directories::directories[i];
    }
    return std::nullopt;
}

template <> std::span<const System::AppDirectory> allCases<System::AppDirectory>() { return app_directories::directories; }

bool isEphemeral(System::AppDirectory directory) {
    return directory == app_directories::AppDirectory::temp || directory == app_directories::AppDirectory::permissions;
}

std::optional<fs::path> System::tmpDirectory() { return app_directories::lookup(app_directories::AppDirectory::temp); }
std::optional<fs::path> System::queueDirectory() { return app_directories::lookup(app_directories::AppDirectory::queue); }
std::optional<fs::path> System::blobsDirectory() { return app_directories::lookup(app_directories::AppDirectory::blobs); }
std::optional<fs::path> System::configDirectory() { return app_directories::lookup(app_directories::AppDirectory::config); }
std::optional<fs::path> System::permissionsDirectory() { return app_directories::lookup(app_directories::AppDirectory::permissions); }

std::optional<fs::path> System::blocklistFile() {
    const auto config = configDirectory();
    if (!config) {
        Log::error("failCreateBlocklist", "failed to get the URL for the blocklist");
        return std::nullopt;
    }
    const auto result = *config / "blocklist.json";
    const auto former = *config / "blacklist.json";
    if (!app_directories::existsNoFollow(former)) return result;

    // Never replaces an existing blocklist.json.
    int rc = ::renameat2(AT_FDCWD, former.c_str(), AT_FDCWD, result.c_str(), RENAME_NOREPLACE);
    int error = rc == 0 ? 0 : errno;
    if (rc != 0 && (error == EINVAL || error == ENOSYS)) {
        // A file system without the no-replace rename.
        if (app_directories::existsNoFollow(result)) {
            error = EEXIST;
        } else {
            rc = std::rename(former.c_str(), result.c_str());
            error = rc == 0 ? 0 : errno;
        }
    }
    if (error == 0) {
        Log::debug("moved blacklist.json --> blocklist.json");
    } else if (error == EEXIST) {
        Log::debug("blocklist json already exists - removing blacklist.json");
        std::error_code ec;
        if (!fs::remove(former, ec) && ec) {
            Log::error("failRemoveBlacklist", [&] { return "failed to remove blacklist: " + ec.message(); });
        }
    } else {
        Log::error("failMoveBlacklist",
                   [&] { return "failed to move blacklist to blocklist: " + std::string(std::strerror(error)); });
    }
    return result;
}

void System::clearStateOnStartup() {
    const bool loggedOut = VelmoraKit::didAppJustRestartAfterLoggingOut();
    for (auto directory : app_directories::directories) {
        if (!isEphemeral(directory) && !loggedOut) {
            // What writers killed mid-write left behind in the folders kept.
            if (auto dir = app_directories::lookup(directory)) {
                if (const auto removed = AtomicFile::removeStaleTemporaries(*dir)) {
                    Log::info([&] { return "removed " + std::to_string(removed) + " stale temporary files from " + dir->string(); });
                }
            }
            continue;
        }
        if (auto dir = app_directories::lookup(directory, app_directories::Missing::skip)) app_directories::removeOwned(*dir);
    }
}

void System::clearDirectory(app_directories::AppDirectory directory) {
    if (auto dir = app_directories::lookup(directory, app_directories::Missing::skip)) app_directories::removeOwned(*dir);
}

fs::path System::getApplicationSupportDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

fs::path System::getApplicationDirectory() {
    // The system-wide folder of installed applications, not the user's own.
    const auto home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    for (const auto& location : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        if (!location.startsWith(home)) return location.toStdString();
    }
    return "/usr/share/applications";
}

fs::path System::getDocumentsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

fs::path System::getVelmoraKitDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&System::getVelmoraKitDirectory), &info) == 0 || !info.dli_fname) {
        return {};
    }
    std::error_code ec;
    const auto library = fs::canonical(info.dli_fname, ec);
    return (ec ? fs::path(info.dli_fname) : library).parent_path();
}

} // namespace velmora
