#pragma once
// A crash reporter that sends nothing anywhere: it records what the
// application gives it, and answers about the last run as a test says.
#include <mutex>

#include "Platform/CrashReporting.h"

namespace velmora::platform::sim {

class SimulatedCrashReporting final : public CrashReporting {
public:
    // Creates one and installs it as `CrashReporting::shared()`.
    static std::shared_ptr<SimulatedCrashReporting> install();

    CrashReporterConfiguration loadConfiguration() override;
    void start(const CrashReporterConfiguration& configuration) override;
    void setUser(const std::string& id, std::optional<std::string> email, std::optional<std::string> name) override;
    void clearFeatureFlags() override;
    void addFeatureFlag(const std::string& name) override;
    std::optional<LastRunInfo> lastRunInfo() const override;
    void markLaunchCompleted() override;
    void notify(const std::string& message) override;

    struct User {
        std::string id;
        std::optional<std::string> email, name;
        bool operator==(const User&) const = default;
    };
    // What the last run left, as the reporter will tell it once started.
    void setLastRun(std::optional<LastRunInfo> info);
    std::optional<CrashReporterConfiguration> started() const;
    std::optional<User> user() const;
    std::vector<std::string> featureFlags() const;
    bool launchCompleted() const;
    std::vector<std::string> reports() const;

private:
    mutable std::mutex lock_;
    std::optional<LastRunInfo> lastRun_;
    std::optional<CrashReporterConfiguration> started_;
    std::optional<User> user_;
    std::vector<std::string> flags_;
    bool launchCompleted_ = false;
    std::vector<std::string> reports_;
};

} // namespace velmora::platform::sim
