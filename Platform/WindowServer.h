#pragma once
// The window server: the windows it lists, front to back, and the screens.
// Window bounds are in window-server coordinates (origin at the top-left of
// the primary screen, y down); screen frames in desktop coordinates (origin
// at the bottom-left of the primary screen, y up).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QRectF>

namespace velmora::platform {

// The window server's identifier of a window.
using WindowNumber = std::uint32_t;
// The window server's identifier of a Space (a virtual desktop).
using SpaceID = std::int64_t;

struct WindowInfo {
    WindowNumber number = 0;
    std::int32_t ownerPID = 0;
    std::int32_t layer = 0;
    QRectF bounds;
    // Absent when the server does not say.
    std::optional<bool> isOnScreen;
    std::string title;
    // False when the server withholds the window's name (title is then empty).
    bool hasTitle = true;
    // The owning application's name; absent when the server does not say.
    std::optional<std::string> ownerName;

    bool operator==(const WindowInfo&) const = default;
};

struct ScreenInfo {
    QRectF frame;
    QRectF visibleFrame;  // without menu bar and dock
    bool isMain = false;  // the screen with the key window

    // The primary screen is the one whose frame starts at the origin.
    bool isPrimary() const { return frame.x() == 0 && frame.y() == 0; }
    bool operator==(const ScreenInfo&) const = default;
};

class WindowServer {
public:
    // Which windows a listing holds.
    enum class ListOption : std::uint32_t {
        all = 0,              // every window, on screen or not
        onScreenOnly = 1,     // the windows currently on screen
        includingWindow = 8,  // just the window given as reference, if it exists
        excludeDesktopElements = 16,  // every window except the desktop's own (wallpaper, icons)
    };

    virtual ~WindowServer() = default;

    // The windows of a listing, front to back; absent when the server gives
    // no answer. `relativeTo` names the reference window where the option
    // uses one.
    virtual std::optional<std::vector<WindowInfo>> windowList(ListOption option, WindowNumber relativeTo = 0) const = 0;

    // The screens, the primary one among them; empty when there are none.
    virtual std::vector<ScreenInfo> screens() const = 0;

    // Spaces. Every call names the connection it is made on.
    // Bits of a Space mask.
    enum : std::uint32_t { kSpaceMaskCurrent = 1, kSpaceMaskOthers = 2, kSpaceMaskUser = 4 };
    // The calling process's main connection to the server.
    virtual std::int32_t mainConnectionID() const = 0;
    virtual SpaceID activeSpace(std::int32_t connection) const = 0;
    // The Spaces the mask selects, in the server's order; absent when it gives no answer.
    virtual std::optional<std::vector<SpaceID>> copySpaces(std::int32_t connection, std::uint32_t mask) const = 0;
    // The windows that lie in any of `spaces` (owner 0: of every owner);
    // absent when the server gives no answer. The tag words may be changed.
    virtual std::optional<std::vector<WindowNumber>> copyWindowsWithOptionsAndTags(std::int32_t connection,
                                                                                   std::int32_t owner,
                                                                                   const std::vector<SpaceID>& spaces,
                                                                                   std::uint32_t options,
                                                                                   std::uint64_t& setTags,
                                                                                   std::uint64_t& clearTags) const = 0;

    // Puts the windows into the Spaces as well (they stay where they were too),
    // and takes them out again.
    virtual void addWindowsToSpaces(std::int32_t connection, const std::vector<WindowNumber>& windows,
                                    const std::vector<SpaceID>& spaces) = 0;
    virtual void removeWindowsFromSpaces(std::int32_t connection, const std::vector<WindowNumber>& windows,
                                         const std::vector<SpaceID>& spaces) = 0;

    // The image of exactly one window at its nominal resolution, without its
    // frame, as PNG data; absent when the server gives none.
    virtual std::optional<QByteArray> windowImage(WindowNumber window) const = 0;

    // Calls `changed` (on the thread that switches) after every change of the
    // active Space, until the returned token is given back.
    virtual int observeActiveSpaceChanges(std::function<void()> changed) = 0;
    virtual void removeActiveSpaceObserver(int token) = 0;

    // The window server in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<WindowServer> shared();
    // Null brings the default back on next use.
    static void install(std::shared_ptr<WindowServer> server);
};

} // namespace velmora::platform
