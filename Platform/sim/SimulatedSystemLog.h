#pragma once
// The simulated system log: every reader child made by `SystemLogStream::make()`
// is kept here so that a test can feed it output and error chunks (split
// lines, empty chunks, bytes that are not UTF-8), end it, or make launches fail.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <QJsonObject>

#include "Platform/SystemLogStream.h"

namespace velmora::platform::sim {

class SimulatedLogStreamProcess final : public SystemLogStream {
public:
    explicit SimulatedLogStreamProcess(std::int64_t pid) : pid_(pid) {}

    std::expected<void, std::string> launch(const std::string& program, const std::vector<std::string>& arguments,
                                             Handlers handlers) override;
    void terminate() override;
    void removeReadHandlers() override;
    bool isRunning() const override;
    std::int64_t processIdentifier() const override;
    std::string program() const override;
    std::vector<std::string> arguments() const override;

    // Driven by tests; each runs the matching handler on the calling thread.
    // Dropped unless the child runs and its read handlers are in place.
    void emitOutput(std::string_view chunk);
    void emitError(std::string_view chunk);
    // The child ends on its own.
    void exit(int status, std::string reason = "exit");

    bool launched() const;
    int terminateCalls() const;

private:
    void end(int status, std::string reason);

    const std::int64_t pid_;
    mutable std::mutex lock_;
    std::string program_;
    std::vector<std::string> arguments_;
    Handlers handlers_;
    bool launched_ = false;
    bool running_ = false;
    bool reading_ = false;
    int terminateCalls_ = 0;
};

class SimulatedSystemLog {
public:
    // Registered with the simulated desktop on first use.
    static SimulatedSystemLog& shared();

    std::shared_ptr<SimulatedLogStreamProcess> makeStream();

    // While set, launches fail with this description.
    void setLaunchFailure(std::optional<std::string> description);
    std::optional<std::string> launchFailure() const;

    // Every reader made, oldest first.
    std::vector<std::shared_ptr<SimulatedLogStreamProcess>> streams() const;
    // Waits until `count` readers have been launched successfully; the last of them.
    std::shared_ptr<SimulatedLogStreamProcess> waitForLaunch(std::size_t count, std::chrono::milliseconds timeout);
    // Waits until `count` launches were attempted (failed ones included).
    bool waitForLaunchAttempts(std::size_t count, std::chrono::milliseconds timeout);
    void reset();

    // Gives every running reader one line (the newline is added).
    void emitLine(const std::string& line);
    // The audio daemon's line for a process taking or releasing an input device.
    static std::string assertionLine(bool take, const std::string& device, std::int32_t pid);
    // {"event": "microphone", "bundleIdentifier": "us.zoom.xos" (or "pid"), "on": true, "device": uid}:
    // the application takes (or lets go of) the microphone; without "device", the first input device.
    std::expected<void, std::string> microphoneEvent(const QJsonObject& event);

private:
    friend class SimulatedLogStreamProcess;
    SimulatedSystemLog() = default;
    void noteLaunchAttempt();

    mutable std::mutex lock_;
    std::condition_variable launchedCondition_;
    std::vector<std::shared_ptr<SimulatedLogStreamProcess>> streams_;
    std::optional<std::string> launchFailure_;
    std::size_t attempts_ = 0;
    std::int64_t nextPid_ = 70000;
};

} // namespace velmora::platform::sim
