#pragma once
// A window server held in memory: tests set its windows (front to back) and
// screens, and can make it give no answer.
#include <functional>
#include <map>
#include <mutex>

#include <QSize>

#include "Platform/WindowServer.h"

namespace velmora::platform::sim {

class SimulatedWindowServer final : public WindowServer {
public:
    // Creates one, installs it as `WindowServer::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedWindowServer> install();

    std::optional<std::vector<WindowInfo>> windowList(ListOption option, WindowNumber relativeTo = 0) const override;
    std::vector<ScreenInfo> screens() const override;
    std::int32_t mainConnectionID() const override;
    SpaceID activeSpace(std::int32_t connection) const override;
    std::optional<std::vector<SpaceID>> copySpaces(std::int32_t connection, std::uint32_t mask) const override;
    std::optional<std::vector<WindowNumber>> copyWindowsWithOptionsAndTags(std::int32_t connection, std::int32_t owner,
                                                                           const std::vector<SpaceID>& spaces,
                                                                           std::uint32_t options, std::uint64_t& setTags,
                                                                           std::uint64_t& clearTags) const override;

    void addWindowsToSpaces(std::int32_t connection, const std::vector<WindowNumber>& windows,
                            const std::vector<SpaceID>& spaces) override;
    void removeWindowsFromSpaces(std::int32_t connection, const std::vector<WindowNumber>& windows,
                                 const std::vector<SpaceID>& spaces) override;
    std::optional<QByteArray> windowImage(WindowNumber window) const override;
    int observeActiveSpaceChanges(std::function<void()> changed) override;
    void removeActiveSpaceObserver(int token) override;

    // PNG data of a window's image; absent: the server gives no image.
    void setWindowImage(WindowNumber window, std::optional<QByteArray> png);
    // The window's image is drawn from its current size and title (a plain
    // frame, no content) until an image is set for it.
    void drawWindowImage(WindowNumber window);
    // The user moves to another Space: it becomes active and observers hear of it.
    void switchToSpace(SpaceID space);
    // A Space goes away (its windows stay listed).
    void closeSpace(SpaceID space);

    // Front to back.
    void setWindows(std::vector<WindowInfo> windows);
    // In front of the others; replaces a window with the same number.
    void addWindow(WindowInfo window);
    void removeWindow(WindowNumber number);
    void setScreens(std::vector<ScreenInfo> screens);
    // The screens of the display the program's own windows appear on, listed
    // while no scenario names any; a reset keeps them.
    void setDisplayScreens(std::vector<ScreenInfo> screens);
    // While unavailable, listings give no answer.
    void setAvailable(bool available);

    // The user's Spaces in the server's order, and the active one among them.
    void setSpaces(std::vector<SpaceID> spaces, SpaceID active);
    void setActiveSpace(SpaceID active);
    // The Spaces a window lies in (a window shown on all Spaces lists them all).
    void setWindowSpaces(WindowNumber window, std::vector<SpaceID> spaces);
    // While unavailable, Space calls give no array.
    void setSpacesAvailable(bool available);
    // Runs on every active-Space read, before it answers (a user switching Spaces mid-call).
    void setActiveSpaceObserver(std::function<void()> observer);
    static constexpr std::int32_t kConnection = 0x6c0b;
    int mainConnectionCalls() const;
    struct WindowsQuery {
        std::int32_t connection;
        std::int32_t owner;
        std::vector<SpaceID> spaces;
        std::uint32_t options;
        std::uint64_t setTags;
        std::uint64_t clearTags;
    };
    std::vector<WindowsQuery> windowsQueries() const;
    // Every add and remove of windows to Spaces, in order.
    struct SpaceMove {
        bool added;
        std::vector<WindowNumber> windows;
        std::vector<SpaceID> spaces;
        bool operator==(const SpaceMove&) const = default;
    };
    std::vector<SpaceMove> spaceMoves() const;
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<WindowInfo> windows_;
    std::vector<ScreenInfo> screens_;
    std::vector<ScreenInfo> displayScreens_;
    bool available_ = true;
    std::vector<SpaceID> spaces_;
    SpaceID active_ = 0;
    std::map<WindowNumber, std::vector<SpaceID>> windowSpaces_;
    bool spacesAvailable_ = true;
    std::function<void()> activeObserver_;
    std::map<WindowNumber, QByteArray> images_;
    struct Drawn {
        QSize size;
        std::string title;
        QByteArray png;
    };
    // Drawn pictures, redrawn only when the window's size or title changes.
    mutable std::map<WindowNumber, Drawn> drawn_;
    std::map<int, std::function<void()>> spaceObservers_;
    int nextObserver_ = 1;
    mutable int mainConnectionCalls_ = 0;
    mutable std::vector<WindowsQuery> windowsQueries_;
    std::vector<SpaceMove> spaceMoves_;
};

} // namespace velmora::platform::sim
