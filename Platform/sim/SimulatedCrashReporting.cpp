#include "Platform/sim/SimulatedCrashReporting.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedCrashReporting> SimulatedCrashReporting::install() {
    auto reporting = std::make_shared<SimulatedCrashReporting>();
    CrashReporting::install(reporting);
    return reporting;
}

CrashReporterConfiguration SimulatedCrashReporting::loadConfiguration() { return {}; }

void SimulatedCrashReporting::start(const CrashReporterConfiguration& configuration) {
    std::lock_guard guard(lock_);
    started_ = configuration;
}

void SimulatedCrashReporting::setUser(const std::string& id, std::optional<std::string> email, std::optional<std::string> name) {
    std::lock_guard guard(lock_);
    user_ = User{id, std::move(email), std::move(name)};
}

void SimulatedCrashReporting::clearFeatureFlags() {
    std::lock_guard guard(lock_);
    flags_.clear();
}

void SimulatedCrashReporting::addFeatureFlag(const std::string& name) {
    std::lock_guard guard(lock_);
    flags_.push_back(name);
}

std::optional<LastRunInfo> SimulatedCrashReporting::lastRunInfo() const {
    std::lock_guard guard(lock_);
    if (!started_) return std::nullopt;
    return lastRun_;
}

void SimulatedCrashReporting::markLaunchCompleted() {
    std::lock_guard guard(lock_);
    launchCompleted_ = true;
}

void SimulatedCrashReporting::notify(const std::string& message) {
    std::lock_guard guard(lock_);
    reports_.push_back(message);
}

void SimulatedCrashReporting::setLastRun(std::optional<LastRunInfo> info) {
    std::lock_guard guard(lock_);
    lastRun_ = info;
}

std::optional<CrashReporterConfiguration> SimulatedCrashReporting::started() const {
    std::lock_guard guard(lock_);
    return started_;
}

std::optional<SimulatedCrashReporting::User> SimulatedCrashReporting::user() const {
    std::lock_guard guard(lock_);
    return user_;
}

std::vector<std::string> SimulatedCrashReporting::featureFlags() const {
    std::lock_guard guard(lock_);
    return flags_;
}

bool SimulatedCrashReporting::launchCompleted() const {
    std::lock_guard guard(lock_);
    return launchCompleted_;
}

std::vector<std::string> SimulatedCrashReporting::reports() const {
    std::lock_guard guard(lock_);
    return reports_;
}

} // namespace velmora::platform::sim
