#pragma once
// The desktop's workspace: the applications that are running and which one
// is frontmost, launch and activation notifications, the ones installed, the
// default application for a kind of link, and opening documents and links.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

namespace velmora::platform {

// How an application may take part in the desktop: an ordinary one with a
// Dock icon, an accessory (menu-bar extras, panels), or a background-only
// process that is never activated.
enum class ActivationPolicy { regular, accessory, prohibited };

struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier; // absent for helpers and tools
    std::string localizedName;
    bool active = false;
    bool finishedLaunching = true;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool operator==(const RunningApplication&) const = default;
};

enum class WorkspaceNotification {
    didLaunchApplication,
    didActivateApplication,
    didTerminateApplication,
    // The application stopped being the active one.
    didDeactivateApplication,
    // The machine and its screens; their application is the running one.
    willPowerOff,
    willSleep,
    didWake,
    screensDidSleep,
    screensDidWake,
};
// "NSWorkspaceDidLaunchApplicationNotification" and so on.
std::string rawValue(WorkspaceNotification notification);

class Workspace {
public:
    // Runs on the thread that posts the notification, with the application
    // the notification is about.
    using Handler = std::function<void(WorkspaceNotification, const RunningApplication&)>;

    virtual ~Workspace() = default;

    // In the order the desktop lists them.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // The active application; absent when none is.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // A token for removeObserver; handlers may be added from any thread.
    virtual int addObserver(WorkspaceNotification notification, Handler handler) = 0;
    virtual void removeObserver(int token) = 0;

    // The localized name of this running application; absent when it has none.
    virtual std::optional<std::string> currentApplicationLocalizedName() const = 0;

    // Installed applications: where the one registered for an identifier lives.
    virtual std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) const = 0;
    // The information dictionary of the bundle at `path`; absent when no bundle is there.
    virtual std::optional<std::map<std::string, std::string>> bundleInfo(const std::filesystem::path& path) const = 0;
    // The desktop's icon for the file at `path`, as PNG data; absent when it gives none.
    virtual std::optional<QByteArray> iconForFile(const std::filesystem::path& path) const = 0;
    // The folders applications are installed in, for every domain, in the desktop's order.
    virtual std::vector<std::filesystem::path> applicationDirectories() const = 0;

    // Where the application that opens `url` ("http://...") by default lives.
    virtual std::optional<std::filesystem::path> urlForApplicationToOpen(const std::string& url) const = 0;

    // Opens `url` with the application at `application`; the outcome is not reported.
    virtual void openURL(const std::string& url, const std::filesystem::path& application) = 0;
    // Opens `url` with its default application.
    virtual bool openURLWithDefaultApplication(const std::string& url) = 0;

    // The first running application with that bundle identifier.
    std::optional<RunningApplication> firstApplication(const std::string& bundleIdentifier) const;
    std::optional<RunningApplication> application(std::int32_t processIdentifier) const;

    // The workspace in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<Workspace> shared();
    static void install(std::shared_ptr<Workspace> workspace);
};

} // namespace velmora::platform
