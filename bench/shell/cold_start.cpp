// Cold start of velmora to its first shown window, side by side with a
// minimal Qt Widgets program showing one window (bench/shell/minimal_window).
// Each run is a fresh process with a fresh profile on the `make run` desktop,
// against the fake backend of the local stack; the first window's expose is
// reported by a preloaded probe (bench/shell/first_window_probe), whatever
// view the program shows first.
//
//   bench_cold_start [runs]        # default 10 runs of each, interleaved
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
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

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

namespace fs = std::filesystem;
using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {

std::int64_t nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Start {
    double wallMs = 0; // from the spawn to the first exposed window
    double cpuMs = 0;  // the program's CPU time (all threads) until then
};

// Starts `program` and waits for the probe's report; nothing when no window
// came in 60 s.
std::optional<Start> timeToFirstWindow(const fs::path& program, const std::vector<std::string>& arguments,
                                        QProcessEnvironment environment, const fs::path& probe) {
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
        if (::poll(&p, 1, 60000) == 1) {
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Series {
    const char* name;
    std::vector<double> wall, cpu;
    double min() const { return wall.empty() ? 0 : *std::min_element(wall.begin(), wall.end()); }
    double max() const { return wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end()); }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path probe = VELMORA_FIRST_WINDOW_PROBE;
    const fs::path minimal = VELMORA_MINIMAL_WINDOW;
    for (const auto& needed : {probe, minimal}) {
        if (!fs::exists(needed)) {
            std::fprintf(stderr, "%s is missing: build the benchmarks first\n", needed.c_str());
            return 1;
        }
    }
    const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

    LocalStack stack;
    Series velmora{"velmora (first window)"}, qt{"minimal Qt Widgets window"};
    // One run of each first, not counted: the programs' files into the page cache.
    for (int i = -1; i < runs; ++i) {
        ProgramSandbox sandbox;
        sandbox.setConfig(stack.configYaml(sandbox.root()));
        const auto a = timeToFirstWindow(sandbox.program(), {"--scenario", scenario.toStdString()}, sandbox.environment(), probe);
        const auto b = timeToFirstWindow(minimal, {}, sandbox.environment(), probe);
        if (!a || !b) {
            std::fprintf(stderr, "run %d: %s showed no window within 60 s\n", i, !a ? "velmora" : "the minimal program");
            return 1;
        }
        if (i < 0) continue;
        velmora.wall.push_back(a->wallMs);
        velmora.cpu.push_back(a->cpuMs);
        qt.wall.push_back(b->wallMs);
        qt.cpu.push_back(b->cpuMs);
        std::printf("run %2d: velmora %7.1f ms (CPU %5.1f ms)   minimal %7.1f ms (CPU %5.1f ms)\n", i + 1, a->wallMs, a->cpuMs,
                    b->wallMs, b->cpuMs);
    }
    std::printf("\n%-28s %9s %9s %9s %12s\n", "spawn to first window", "median", "min", "max", "CPU median");
    for (const auto* s : {&velmora, &qt})
        std::printf("%-28s %7.1f ms %6.1f ms %6.1f ms %9.1f ms\n", s->name, median(s->wall), s->min(), s->max(), median(s->cpu));
    std::printf("\nvelmora / minimal (medians): %.2fx wall (goal <= 1.5x), %.2fx CPU\n", median(velmora.wall) / median(qt.wall),
                median(velmora.cpu) / median(qt.cpu));
    return 0;
}
