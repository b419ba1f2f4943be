#pragma once
// The five grants the system needs before it captures anything, and a map of
// which are granted (true) for the ones required.
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <QUrl>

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

// The onboarding video's path on the host of the onboarding videos
// ("/permissions/onboarding_accessibility.mp4"; the plugin's is "..._browser.mp4").
std::string_view videoPath(Permission permission);
// The video on the host named by config.yaml's "onboarding"."video_host";
// absent when no address can be made.
std::optional<QUrl> videoURL(Permission permission);
// The cached copy: the raw value and the remote file's extension
// ("fullDiskAccess.mp4") in the permissions directory; absent without one.
std::optional<std::filesystem::path> localVideoURL(Permission permission);

} // namespace velmora::app
