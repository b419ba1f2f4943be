#pragma once
// The application's own bundle: its identifier and its resources folder.
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

struct Bundle {
    // The release bundle identifier ("<id>" of "<id>.<suffix>" queue labels).
    static const std::string& identifier();
    // The running program's executable.
    static std::filesystem::path executablePath();
    // The running program's own resources: "resources" next to the executable,
    // else "share/velmora/resources" of its install prefix. Never another copy.
    static std::optional<std::filesystem::path> resourcesDirectory();
    // Points the resources at another folder (tests), or back to the default.
    static void setResourcesDirectory(std::optional<std::filesystem::path> dir);
};

} // namespace velmora::platform
