#include "Velmora/permissions/Permission.h"

#include <array>

namespace velmora::app {

namespace {
constexpr std::array<Permission, 5> all = {Permission::accessibility, Permission::screenRecording, Permission::fullDiskAccess,
                                           Permission::microphone, Permission::plugin};
constexpr std::array<std::string_view, 5> names = {"accessibility", "screenRecording", "fullDiskAccess", "microphone", "plugin"};
} // namespace

std::string_view rawValue(Permission permission) { return names[static_cast<std::size_t>(permission)]; }

std::optional<Permission> permissionFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == raw) return all[i];
    }
    return std::nullopt;
}

std::span<const Permission> allPermissions() { return all; }

bool isComplete(const PermissionMap& map) {
    for (const auto& [permission, granted] : map) {
        if (!granted) return false;
    }
    return true;
}

std::string describe(const PermissionMap& map) {
    std::string out = "[";
    for (const auto& [permission, granted] : map) {
        if (out.size() > 1) out += ", ";
        out += std::string(rawValue(permission)) + ": " + (granted ? "true" : "false");
    }
    return out + "]";
}

} // namespace velmora::app
