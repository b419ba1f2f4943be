#pragma once
// The application's own bundle: its identifier and its resources folder.
#include <filesystem>
#include <map>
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

    // A value of the information dictionary ("CFBundleShortVersionString",
    // "CFBundleVersion", "CFBundleIdentifier", "CFBundleName"), read afresh.
    static std::optional<std::string> infoValue(const std::string& key);
    // Replaces the information dictionary (tests), or restores the built one.
    static void setInfoDictionary(std::optional<std::map<std::string, std::string>> info);
};

} // namespace velmora::platform
