#include "Platform/Bundle.h"

#include <mutex>
#include <system_error>

#ifndef VELMORA_BUNDLE_ID
#define VELMORA_BUNDLE_ID "com.velmora.app"
#endif

#ifndef VELMORA_SHORT_VERSION
#define VELMORA_SHORT_VERSION "0.0.0"
#endif
#ifndef VELMORA_BUILD_NUMBER
#define VELMORA_BUILD_NUMBER "0"
#endif

namespace velmora::platform {
namespace {
std::mutex overrideLock;
std::optional<std::filesystem::path> overrideDir;
std::optional<std::map<std::string, std::string>> overrideInfo;
}

const std::string& Bundle::identifier() {
    static const std::string id = VELMORA_BUNDLE_ID;
    return id;
}

std::filesystem::path Bundle::executablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

std::optional<std::filesystem::path> Bundle::resourcesDirectory() {
    {
        std::lock_guard guard(overrideLock);
        if (overrideDir) return overrideDir;
    }
    // Asked at every picture, colour and string a view looks up: the program
    // does not move while it runs, so a folder once found is kept.
    static std::mutex foundLock;
    static std::optional<std::filesystem::path> found;
    {
        std::lock_guard guard(foundLock);
        if (found) return found;
    }
    const auto exeDir = executablePath().parent_path();
    if (exeDir.empty()) return std::nullopt;
    std::error_code ec;
    for (const auto& candidate : {exeDir / "resources", exeDir.parent_path() / "share" / "velmora" / "resources"}) {
        if (std::filesystem::is_directory(candidate, ec)) {
            std::lock_guard guard(foundLock);
            found = candidate;
            return candidate;
        }
    }
    return std::nullopt;
}

void Bundle::setResourcesDirectory(std::optional<std::filesystem::path> dir) {
    std::lock_guard guard(overrideLock);
    overrideDir = std::move(dir);
}

std::optional<std::string> Bundle::infoValue(const std::string& key) {
    std::optional<std::map<std::string, std::string>> info;
    {
        std::lock_guard guard(overrideLock);
        info = overrideInfo;
    }
    if (!info) {
        info = {{"CFBundleShortVersionString", VELMORA_SHORT_VERSION},
                {"CFBundleVersion", VELMORA_BUILD_NUMBER},
                {"CFBundleIdentifier", identifier()},
                {"CFBundleName", "Velmora"}};
    }
    auto it = info->find(key);
    if (it == info->end()) return std::nullopt;
    return it->second;
}

void Bundle::setInfoDictionary(std::optional<std::map<std::string, std::string>> info) {
    std::lock_guard guard(overrideLock);
    overrideInfo = std::move(info);
}

} // namespace velmora::platform
