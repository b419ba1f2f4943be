#include "Velmora/permissions/Permission.h"

#include <array>

#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/System.h"

namespace velmora::app {

namespace permission_impl {
namespace {
constexpr std::array<Permission, 5> all = {Permission::accessibility, Permission::screenRecording, Permission::fullDiskAccess,
                                           Permission::microphone, Permission::plugin};
constexpr std::array<std::string_view, 5> names = {"accessibility", "screenRecording", "fullDiskAccess", "microphone", "plugin"};
constexpr std::array<std::string_view, 5> videoPaths = {
    "/permissions/onboarding_accessibility.mp4", "/permissions/onboarding_screen_recording.mp4",
    "/permissions/onboarding_full_disk_access.mp4", "/permissions/onboarding_microphone.mp4",
    "/permissions/onboarding_browser.mp4"};
} // namespace
} // namespace permission_impl

std::string_view rawValue(Permission permission) { return permission_impl::names[static_cast<std::size_t>(permission)]; }

std::optional<Permission> permissionFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < permission_impl::names.size(); ++i) {
        if (permission_impl::names[i] == raw) return permission_impl::all[i];
    }
    return std::nullopt;
}

std::span<const Permission> allPermissions() { return permission_impl::all; }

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

std::string_view videoPath(Permission permission) { return permission_impl::videoPaths[static_cast<std::size_t>(permission)]; }

std::optional<QUrl> videoURL(Permission permission) {
    const auto host = Config::lookup("onboarding")["video_host"].text();
    if (!host || host->empty()) return std::nullopt;
    QUrl url(QString::fromStdString(*host), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
    const auto path = videoPath(permission);
    url.setPath(QString::fromUtf8(path.data(), qsizetype(path.size())));
    return url;
}

std::optional<std::filesystem::path> localVideoURL(Permission permission) {
    auto directory = System::permissionsDirectory();
    if (!directory) return std::nullopt;
    const auto path = videoPath(permission);
    const auto dot = path.rfind('.');
    return *directory / (std::string(rawValue(permission)) + "." + std::string(path.substr(dot + 1)));
}

} // namespace velmora::app
