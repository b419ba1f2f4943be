#pragma once
// Small helpers on desktop types shared by the application and the
// frameworks: installed bundles, opening links with a chosen application,
// registering for several notices at once, screen geometry and corner masks.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <QPointF>

#include "Platform/WindowServer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora {

// An application bundle on disk.
class Bundle {
public:
    explicit Bundle(std::filesystem::path bundleURL) : bundleURL_(std::move(bundleURL)) {}

    // The installed application registered for the identifier; absent when none is.
    static std::optional<Bundle> init(const std::string& bundleIdentifier);

    // The running application's localized name, "The App" when it has none.
    static std::string localizedName();

    const std::filesystem::path& bundleURL() const { return bundleURL_; }
    // Inside one of the desktop's application folders, or any folder named "Applications".
    bool isInApplicationDirectory() const;
    std::optional<std::string> releaseVersionNumber() const; // "CFBundleShortVersionString"
    std::optional<std::string> name() const;                 // "CFBundleName"
    // Copies the bundle's folder to `to`; the file system's error on failure.
    std::expected<void, std::error_code> copy(const std::filesystem::path& to) const;

private:
    std::optional<std::string> infoValue(const std::string& key) const;
    std::filesystem::path bundleURL_;
};

class NSWorkspace {
public:
    // Opens `url` with the installed application `withApp`; when that is not
    // installed, with the URL's default application if `useDefaultBackup`.
    static void open(const std::string& url, const std::string& withApp, bool useDefaultBackup);
};

class NSNotificationCenter {
public:
    // Registers `callback` for each name, from any sender (`object` is not
    // applied), on `queue` (null: the posting thread). The registrations last
    // for the life of the process.
    template <class Queue>
    static void addObservers(const std::vector<VelmoraNotifications::Case>& notifications, const void* object,
                             Queue* queue, const VelmoraNotifications::Callback& callback) {
        (void)object;
        for (auto name : notifications) VelmoraNotifications::observe(name, nullptr, queue, callback);
    }
};

// Screen geometry; "main" is the screen with the key window. With no screen
// at all the getters give 0 and the look-ups nothing.
class NSScreen {
public:
    static int focusedScreenOriginX();
    static int focusedScreenOriginY();
    static int focusedScreenWidth();
    static int focusedScreenHeight();
    static std::optional<platform::ScreenInfo> mainScreen();
    static std::optional<platform::ScreenInfo> primaryScreen();
    static int getCenteredX(const platform::ScreenInfo& screen, int width);
    static int getCenteredY(const platform::ScreenInfo& screen, int height);
    // The first screen whose frame holds the point (minimum edges inside, maximum edges outside).
    static std::optional<platform::ScreenInfo> containing(QPointF point);
};

class CACornerMask {
public:
    enum class Corners { topRight, topLeft, bottomRight, bottomLeft };
    static std::string_view rawValue(Corners corner);
    static std::optional<Corners> fromRaw(std::string_view text);

    static constexpr std::uint32_t minXMinY = 1; // bottom left
    static constexpr std::uint32_t maxXMinY = 2; // bottom right
    static constexpr std::uint32_t minXMaxY = 4; // top left
    static constexpr std::uint32_t maxXMaxY = 8; // top right
    static std::uint32_t mapCorners(const std::vector<Corners>& corners);
};

} // namespace velmora
