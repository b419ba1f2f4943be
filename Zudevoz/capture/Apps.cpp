#include "Zudevoz/capture/Apps.h"

#include <QVariantMap>

#include "Platform/Workspace.h"

namespace zudevoz::apps {

using velmora::platform::Workspace;

namespace {
// The workspace grows its questions over time; ask only what it offers.
template <class W> std::optional<std::string> urlFor(W& w, const std::string& bid) {
    if constexpr (requires { w.urlForApplication(bid); }) return w.urlForApplication(bid);
    else return std::nullopt;
}
template <class W> std::optional<QVariantMap> infoOf(W& w, const std::string& path) {
    if constexpr (requires { w.bundleInfo(path); }) return w.bundleInfo(path);
    else return std::nullopt;
}
template <class W> std::optional<QByteArray> iconOf(W& w, const std::string& bid) {
    if constexpr (requires { w.iconForApplication(bid); }) return w.iconForApplication(bid);
    else return std::nullopt;
}
} // namespace

bool isRunning(const std::string& bundleIdentifier) {
    for (const auto& app : Workspace::shared()->runningApplications())
        if (app.bundleIdentifier && *app.bundleIdentifier == bundleIdentifier) return true;
    return false;
}

std::optional<std::string> applicationPath(const std::string& bundleIdentifier) {
    return urlFor(*Workspace::shared(), bundleIdentifier);
}

std::optional<std::string> releaseVersionNumber(const std::string& bundlePath) {
    auto info = infoOf(*Workspace::shared(), bundlePath);
    if (!info) return std::nullopt;
    auto v = info->value("CFBundleShortVersionString");
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString().toStdString();
}

std::optional<QByteArray> iconData(const std::string& bundleIdentifier) {
    return iconOf(*Workspace::shared(), bundleIdentifier);
}

std::optional<QUrl> applicationURL(const std::string& bundleIdentifier) {
    auto path = applicationPath(bundleIdentifier);
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(*path));
}

} // namespace zudevoz::apps
