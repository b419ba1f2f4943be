#pragma once
// What the capture records ask the workspace about installed and running
// applications, in one place.
#include <optional>
#include <string>

#include <QByteArray>
#include <QUrl>

namespace zudevoz::apps {

// Some running application has exactly this bundle identifier.
bool isRunning(const std::string& bundleIdentifier);
// Where the installed application's bundle lies.
std::optional<std::string> applicationPath(const std::string& bundleIdentifier);
std::optional<QUrl> applicationURL(const std::string& bundleIdentifier);
// "CFBundleShortVersionString" of the bundle at `bundlePath`, when it is text.
std::optional<std::string> releaseVersionNumber(const std::string& bundlePath);
// The application's icon as encoded image data.
std::optional<QByteArray> iconData(const std::string& bundleIdentifier);

} // namespace zudevoz::apps
