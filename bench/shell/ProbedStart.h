#pragma once
// One start of a program with a probe module preloaded: the probe writes the
// monotonic clock (nanoseconds) to the file descriptor named by
// VELMORA_FIRST_WINDOW_FD when what it watches for happens, and ends the
// program at once; the start's figures are taken from that moment.
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmora::bench {

inline std::int64_t nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Start {
    double wallMs = 0; // from the spawn to the probe's report
    double cpuMs = 0;  // the program's CPU time (all threads) until then
};

// Starts `program` with `probe` preloaded and waits for the probe's report;
// nothing when none came within `timeoutMs`.
inline std::optional<Start> timeToProbe(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                        QProcessEnvironment environment, const std::filesystem::path& probe,
                                        int timeoutMs = 60000) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    environment.insert("LD_PRELOAD", QString::fromStdString(probe.string()));
    environment.insert("VELMORA_FIRST_WINDOW_FD", QString::number(pipeFds[1]));
    std::vector<std::string> envText;
    for (const auto& entry : environment.toStringList()) envText.push_back(entry.toStdString());
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The programs' own chatter (the offscreen platform's notices) is not the benchmark's output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const std::int64_t started = nowNs();
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::optional<Start> result;
    if (spawned == 0) {
        pollfd p{pipeFds[0], POLLIN, 0};
        char buffer[64] = {};
        if (::poll(&p, 1, timeoutMs) == 1) {
            const auto n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
            if (n > 0) result = Start{double(std::stoll(std::string(buffer, std::size_t(n))) - started) / 1e6};
        }
        // The probe ends the program right after its report.
        if (!result) ::kill(pid, SIGKILL);
        rusage usage{};
        ::wait4(pid, nullptr, 0, &usage);
        if (result) {
            const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
            result->cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
        }
    }
    ::close(pipeFds[0]);
    return result;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Series {
    const char* name;
    std::vector<double> wall, cpu;
    double min() const { return wall.empty() ? 0 : *std::min_element(wall.begin(), wall.end()); }
    double max() const { return wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end()); }
};

} // namespace velmora::bench
