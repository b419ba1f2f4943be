#pragma once
// The crash-reporting service's client: its configuration, the user it
// reports for and their feature flags, what it knows about the last run, the
// end of the launch phase, and test reports.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct CrashReporterConfiguration {
    int appHangThresholdMillis = 0;
    // 0: the launch phase lasts until markLaunchCompleted().
    int launchDurationMillis = 0;
    bool reportBackgroundAppHangs = false;
    std::vector<std::string> plugins;
    bool operator==(const CrashReporterConfiguration&) const = default;
};

struct LastRunInfo {
    bool crashed = false;
    bool crashedDuringLaunch = false;
    int consecutiveLaunchCrashes = 0;
};

class CrashReporting {
public:
    virtual ~CrashReporting() = default;

    // The bundle's configuration: service credentials are deployment values.
    virtual CrashReporterConfiguration loadConfiguration() = 0;
    virtual void start(const CrashReporterConfiguration& configuration) = 0;
    virtual void setUser(const std::string& id, std::optional<std::string> email, std::optional<std::string> name) = 0;
    virtual void clearFeatureFlags() = 0;
    virtual void addFeatureFlag(const std::string& name) = 0;
    // Absent before start() and when there was no earlier run.
    virtual std::optional<LastRunInfo> lastRunInfo() const = 0;
    virtual void markLaunchCompleted() = 0;
    // A report made on purpose, to see one reach the service.
    virtual void notify(const std::string& message) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<CrashReporting> shared();
    static void install(std::shared_ptr<CrashReporting> reporting);
};

} // namespace velmora::platform
