#pragma once
// The built `velmora` run as a child process in a sandbox of its own: a copy
// of the program beside its own resources (so its config.yaml can name a fake
// backend on ephemeral ports), private configuration, data and home folders,
// its own control socket and permission file, offscreen windows.
//
//   LocalStack stack;
//   ProgramSandbox sandbox;                          // the shipped config.yaml
//   sandbox.setConfig(stack.configYaml(sandbox.root()));
//   sandbox.start({"--scenario", scenario});
//   sandbox.send(R"({"event": "signIn", ...})");
//   sandbox.waitForLog("startup done");
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace velmora::test {

class ProgramSandbox {
public:
    // The shipped resources, with the log in the sandbox.
    ProgramSandbox();
    ~ProgramSandbox(); // ends the program if it still runs

    const std::filesystem::path& root() const { return dir_.path(); }
    // Replaces the program's config.yaml; its log still goes to log(), at
    // debug level unless set otherwise before.
    void setConfig(const std::string& yaml);
    void setLogLevel(std::string level) { logLevel_ = std::move(level); }
    std::filesystem::path program() const;
    std::filesystem::path log() const;
    // What the started program wrote to its standard error.
    std::filesystem::path standardErrorFile() const;
    std::string socketPath() const;
    // The defaults store the program reads and writes.
    std::filesystem::path defaultsFile() const;
    // The environment the program runs with; change it before start().
    QProcessEnvironment& environment() { return environment_; }

    bool start(const QStringList& arguments, std::chrono::milliseconds untilReachable = std::chrono::seconds(30));
    // Runs the program to its end (a short run, such as the permission report).
    struct Finished {
        int exitCode = -1;
        bool crashed = false;
        QByteArray standardOutput;
    };
    Finished run(const QStringList& arguments, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // One request on the control channel and its answer.
    QJsonObject send(const QByteArray& requestLine);
    // Polls the log until a line contains `text`.
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    std::string logText() const;
    // Ctrl-C: true when the program ended by itself within the time-out; its exit code.
    std::optional<int> interrupt(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // SIGKILL, as a crash or a forced quit would end it: true when the
    // program was running and ended by that signal.
    bool kill(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // What the running program uses, read from /proc: resident memory now
    // and at its highest, and the processor time it has taken.
    struct Usage {
        std::uint64_t residentBytes = 0;
        std::uint64_t peakResidentBytes = 0;
        double cpuSeconds = 0;
    };
    std::optional<Usage> usage() const;
    // The bytes of the regular files under `folder` (0 when there is none).
    static std::uint64_t folderSize(const std::filesystem::path& folder);
    QProcess& process() { return process_; }

private:
    TempDir dir_;
    std::string logLevel_ = "debug";
    QProcessEnvironment environment_;
    QProcess process_;
};

} // namespace velmora::test
