#include "Zudevoz/capture/Apps.h"

#include "Platform/Workspace.h"

namespace zudevoz::apps {

using velmora::platform::Workspace;

bool isRunning(const std::string& bundleIdentifier) {
    for (const auto& app : Workspace::shared()->runningApplications())
        if (app.bundleIdentifier && *app.bundleIdentifier == bundleIdentifier) return true;
    return false;
}

std::optional<std::string> applicationPath(const std::string& bundleIdentifier) {
    auto path = Workspace::shared()->urlForApplication(bundleIdentifier);
    if (!path) return std::nullopt;
    return path->string();
}

std::optional<std::string> releaseVersionNumber(const std::string& bundlePath) {
    auto info = Workspace::shared()->bundleInfo(bundlePath);
    if (!info) return std::nullopt;
    auto it = info->find("CFBundleShortVersionString");
    if (it == info->end()) return std::nullopt;
    return it->second;
}

std::optional<QByteArray> iconData(const std::string& bundleIdentifier) {
    auto path = Workspace::shared()->urlForApplication(bundleIdentifier);
    if (!path) return std::nullopt;
    return Workspace::shared()->iconForFile(*path);
}

std::optional<QUrl> applicationURL(const std::string& bundleIdentifier) {
    auto path = applicationPath(bundleIdentifier);
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(*path));
}

} // namespace zudevoz::apps
