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

    std::vector<RunningApplication> runningApplications() const override;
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
    // Appends at the end of the list.
    void launch(RunningApplication app);
    void terminate(std::int32_t processIdentifier);
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<RunningApplication> running_;
    std::vector<InstalledApplication> installed_;
    std::optional<std::string> currentName_ = std::string("Velmora");
    std::vector<std::filesystem::path> appDirs_;
    mutable int iconRequests_ = 0;
    std::vector<Opened> opened_;
};

} // namespace velmora::platform::sim
