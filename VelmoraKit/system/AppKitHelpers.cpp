#include "VelmoraKit/system/AppKitHelpers.h"

#include "Platform/Workspace.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::Workspace;

std::optional<Bundle> Bundle::init(const std::string& bundleIdentifier) {
    auto workspace = Workspace::shared();
    auto url = workspace->urlForApplication(bundleIdentifier);
    if (!url || !workspace->bundleInfo(*url)) return std::nullopt;
    return Bundle(*url);
}

std::string Bundle::localizedName() {
    return Workspace::shared()->currentApplicationLocalizedName().value_or("The App");
}

bool Bundle::isInApplicationDirectory() const {
    const auto path = bundleURL_.string();
    for (const auto& dir : Workspace::shared()->applicationDirectories()) {
        if (path.starts_with(dir.string())) return true;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto piece = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece == "Applications") return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> Bundle::infoValue(const std::string& key) const {
    auto info = Workspace::shared()->bundleInfo(bundleURL_);
    if (!info) return std::nullopt;
    auto it = info->find(key);
    return it == info->end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> Bundle::releaseVersionNumber() const { return infoValue("CFBundleShortVersionString"); }
std::optional<std::string> Bundle::name() const { return infoValue("CFBundleName"); }

std::expected<void, std::error_code> Bundle::copy(const fs::path& to) const {
    std::error_code ec;
    // Like the file manager: the destination must not exist yet.
    if (fs::exists(to, ec)) return std::unexpected(std::make_error_code(std::errc::file_exists));
    fs::copy(bundleURL_, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return std::unexpected(ec);
    return {};
}

void NSWorkspace::open(const std::string& url, const std::string& withApp, bool useDefaultBackup) {
    auto workspace = Workspace::shared();
    if (auto app = workspace->urlForApplication(withApp)) {
        workspace->openURL(url, *app);
        return;
    }
    if (useDefaultBackup) workspace->openURLWithDefaultApplication(url);
}

std::optional<platform::ScreenInfo> NSScreen::mainScreen() {
    const auto screens = platform::WindowServer::shared()->screens();
    for (const auto& s : screens) {
        if (s.isMain) return s;
    }
    // No key window anywhere: the first screen stands in.
    if (!screens.empty()) return screens.front();
    return std::nullopt;
}

std::optional<platform::ScreenInfo> NSScreen::primaryScreen() {
    const auto screens = platform::WindowServer::shared()->screens();
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

int NSScreen::focusedScreenOriginX() {
    auto s = mainScreen();
    return s ? static_cast<int>(s->visibleFrame.x()) : 0;
}
int NSScreen::focusedScreenOriginY() {
    auto s = mainScreen();
    return s ? static_cast<int>(s->visibleFrame.y()) : 0;
}
int NSScreen::focusedScreenWidth() {
    auto s = mainScreen();
    return s ? static_cast<int>(s->frame.width()) : 0;
}
int NSScreen::focusedScreenHeight() {
    auto s = mainScreen();
    return s ? static_cast<int>(s->frame.height()) : 0;
}

int NSScreen::getCenteredX(const platform::ScreenInfo& screen, int width) {
    return static_cast<int>(screen.frame.width()) / 2 - width / 2;
}
int NSScreen::getCenteredY(const platform::ScreenInfo& screen, int height) {
    return static_cast<int>(screen.frame.height()) / 2 - height / 2;
}

std::optional<platform::ScreenInfo> NSScreen::containing(QPointF point) {
    for (const auto& s : platform::WindowServer::shared()->screens()) {
        const auto& f = s.frame;
        if (point.x() >= f.left() && point.x() < f.left() + f.width() && point.y() >= f.top() &&
            point.y() < f.top() + f.height()) {
            return s;
        }
    }
    return std::nullopt;
}

std::string_view CACornerMask::rawValue(Corners corner) {
    switch (corner) {
    case Corners::topRight: return "topRight";
    case Corners::topLeft: return "topLeft";
    case Corners::bottomRight: return "bottomRight";
    case Corners::bottomLeft: return "bottomLeft";
    }
    return "";
}

std::optional<CACornerMask::Corners> CACornerMask::fromRaw(std::string_view text) {
    for (auto c : {Corners::topRight, Corners::topLeft, Corners::bottomRight, Corners::bottomLeft}) {
        if (rawValue(c) == text) return c;
    }
    return std::nullopt;
}

std::uint32_t CACornerMask::mapCorners(const std::vector<Corners>& corners) {
    std::uint32_t mask = 0;
    for (auto c : corners) {
        switch (c) {
        case Corners::topLeft: mask |= minXMaxY; break;
        case Corners::topRight: mask |= maxXMaxY; break;
        case Corners::bottomLeft: mask |= minXMinY; break;
        case Corners::bottomRight: mask |= maxXMinY; break;
        }
    }
    return mask;
}

} // namespace velmora
