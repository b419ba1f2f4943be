#pragma once
// The five grants the system needs before it captures anything, and a map of
// which are granted (true) for the ones required.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::app {

enum class Permission { accessibility, screenRecording, fullDiskAccess, microphone, plugin };

using PermissionMap = std::map<Permission, bool>;

// The case name.
std::string_view rawValue(Permission permission);
std::optional<Permission> permissionFromRaw(std::string_view raw);
// In the order above, which is also the order of the probe report.
std::span<const Permission> allPermissions();

// Every value true; an empty map is complete.
bool isComplete(const PermissionMap& map);
// "[accessibility: true, ...]", for the log.
std::string describe(const PermissionMap& map);

} // namespace velmora::app
