#pragma once
// The built program on a simulated working day: one profile in a sandbox,
// started, killed and started again on it, against a local stack whose
// backend can be made to fail; the simulated clock frozen and moved on by
// the day, and carried over each restart.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/LocalStack.h"
#include "support/PrivateSecretStore.h"
#include "support/ProgramSandbox.h"

namespace velmora::test::day {

// The lines a growing log file gains, read from where the last read ended.
class LogFollower {
public:
    explicit LogFollower(std::filesystem::path file) : file_(std::move(file)) {}
    // Complete lines appended since the last call.
    std::vector<std::string> read();
    std::uint64_t offset() const { return offset_; }

private:
    std::filesystem::path file_;
    std::uint64_t offset_ = 0;
    std::string partial_;
};

// One start of the program, from the start to its end.
struct Run {
    QDateTime clockAtStart; // the simulated clock the run began with
    std::map<std::int64_t, std::string> logged; // id -> name, every event the run logged
    std::map<std::int64_t, std::string> events; // those kept for upload (on disk)
    std::size_t momentsEnqueued = 0;
    bool killed = false;
    int exitCode = -1;
    bool crashed = false;
    double cpuSeconds = 0;
    std::uint64_t peakResidentBytes = 0;
    std::uint64_t residentBytesAtEnd = 0;
};

class DayProgram {
public:
    // `scenario` gives the desktop for the sandbox's home folder.
    DayProgram(LocalStack& stack, const std::function<QJsonObject(const std::filesystem::path& home)>& scenario);
    ~DayProgram();

    ProgramSandbox& sandbox() { return sandbox_; }
    const std::vector<Run>& runs() const { return runs_; }
    QDateTime clock() const { return clock_; }
    std::string whyNotReady() const { return why_; }

    // A first start: the introduction passed, signed in through the control
    // channel, the permissions and the browser extension as `make run` has them.
    bool startFresh();
    // Started again on the same profile, signed in from the secret store.
    bool restart();
    // Started, then killed as soon as the program reads its session back.
    bool restartAndKillDuringSignInRestore();
    bool kill();
    // Ends the program as quitting does; its exit status.
    std::optional<int> quit();
    bool running();

    // One control-channel request; false (and the reason logged) when refused.
    bool send(const QJsonObject& event);
    QJsonObject state();
    // The simulated clock moved on, timers due in between fired.
    bool advance(double seconds);

    // Reads the log's new lines: counts, the run's events, errors.
    void follow();
    // Polls the log (and `nudge`, if given) until `done`.
    bool until(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(60),
               const std::function<void()>& nudge = {});
    // How many lines so far held `text`, over every run; only counted for
    // texts asked for before they were logged (see watch()).
    std::size_t seen(const std::string& text) const;
    void watch(const std::string& text);

    // The log's last lines, for a failure's message.
    std::string tail(std::size_t lines = 80) const;

    // Events logged, and kept for upload, over every run.
    std::size_t eventsLogged() const { return eventsLogged_; }
    std::size_t eventsKept() const { return eventsKept_; }

    // Lines logged at error level, over every run.
    const std::vector<std::string>& errors() const { return errors_; }

private:
    bool start(bool fresh);
    bool captureStarted(std::size_t scans, std::size_t models);
    void endRun(bool killed);
    void writeScenario();

    LocalStack& stack_;
    PrivateSecretStore store_; // outlives the program using it
    ProgramSandbox sandbox_;
    QJsonObject scenario_;
    LogFollower log_;
    QDateTime clock_;
    std::vector<Run> runs_;
    std::map<std::string, std::size_t> watched_;
    std::vector<std::string> errors_;
    std::size_t eventsLogged_ = 0;
    std::size_t eventsKept_ = 0;
    std::string why_;
};

} // namespace velmora::test::day
