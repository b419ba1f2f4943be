#pragma once
// Running applications held in memory, set by tests and scenarios.
#include <mutex>

#include "Platform/Workspace.h"

namespace velmora::platform::sim {

class SimulatedWorkspace final : public Workspace {
public:
    // Creates one, installs it as `Workspace::shared()` and registers it with
    // the simulated desktop.
    static std::shared_ptr<SimulatedWorkspace> install();
    // The simulated workspace in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedWorkspace> current();

    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    int addObserver(WorkspaceNotification notification, Handler handler) override;
    void removeObserver(int token) override;
    std::optional<std::filesystem::path> urlForApplicationToOpen(const std::string& url) const override;
    std::optional<std::string> currentApplicationLocalizedName() const override;
    std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<std::map<std::string, std::string>> bundleInfo(const std::filesystem::path& path) const override;
    std::optional<QByteArray> iconForFile(const std::filesystem::path& path) const override;
    std::vector<std::filesystem::path> applicationDirectories() const override;
    void openURL(const std::string& url, const std::filesystem::path& application) override;
    bool openURLWithDefaultApplication(const std::string& url) override;

    struct InstalledApplication {
        std::string bundleIdentifier;
        std::filesystem::path path;
        std::map<std::string, std::string> info;
        std::optional<QByteArray> icon; // PNG data
        // Draws the icon when it is first asked for, when there is none yet.
        std::function<std::optional<QByteArray>()> drawIcon;
    };
    void installApplication(InstalledApplication app);
    void uninstallApplication(const std::string& bundleIdentifier);
    void setCurrentApplicationLocalizedName(std::optional<std::string> name);
    void setApplicationDirectories(std::vector<std::filesystem::path> dirs);
    // How many icons were asked for.
    int iconRequests() const;
    struct Opened {
        std::string url;
        std::optional<std::filesystem::path> application; // absent: the default one
        bool operator==(const Opened&) const = default;
    };
    std::vector<Opened> opened() const;

    void setRunningApplications(std::vector<RunningApplication> apps);
    // Appends at the end of the list (replacing one with the same process);
    // an active one becomes the only active application. Posts the launch
    // notification when asked.
    void launch(RunningApplication app, bool notify = true);
    // Makes the process the only active application and posts the activation.
    bool activate(std::int32_t processIdentifier);
    void setFinishedLaunching(std::int32_t processIdentifier, bool finished);
    // Removes the application and posts the termination.
    bool terminate(std::int32_t processIdentifier);
    // Posts a notification about any application, running or not.
    void post(WorkspaceNotification notification, const RunningApplication& application);
    // The application that opens links of a scheme ("http"); none clears it.
    void setDefaultApplication(const std::string& scheme, std::optional<std::filesystem::path> application);
    // Observers stay registered: they belong to live objects of the process.
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<RunningApplication> running_;
    std::map<std::string, std::filesystem::path> defaults_;
    struct Registration {
        WorkspaceNotification notification;
        Handler handler;
    };
    std::map<int, Registration> observers_;
    int nextToken_ = 1;
    // Mutable: an icon is drawn when it is first asked for.
    mutable std::vector<InstalledApplication> installed_;
    std::optional<std::string> currentName_ = std::string("Velmora");
    std::vector<std::filesystem::path> appDirs_;
    mutable int iconRequests_ = 0;
    std::vector<Opened> opened_;
};

} // namespace velmora::platform::sim
