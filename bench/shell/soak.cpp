// Soak run of the whole program: velmora on the `make run` desktop, signed in
// to the fake backend of `make run`'s stack (landing on Learn; with "ask",
// the stack without tutorials, landing on Ask), while the frontmost application
// changes once a second (Mail, Safari, Slack in turn) through the control
// channel. Samples the program's CPU time (share of one core), resident
// memory, threads, the main thread's wake-ups (the times it went to sleep and
// woke again; apart from them, the times the scheduler took the processor
// from it while it ran) and the log's growth over time
// (the log at the shipped level), and counts what reached the backend. Then,
// for `idle-seconds`, the program is left alone: its idle threads should end.
// With "pages", the pages a user opens next are opened one after the other
// (the Ask page with a question answered, a recorded meeting, every settings
// page), the resident memory read after each, then again after a minute of
// switching: what the pages keep once they are left.
//
//   bench_soak [seconds] [sample-seconds] [idle-seconds] [pages] [learn|ask]   # default 600 s, a sample every 30 s, 0 s idle, learn
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProgramWalk.h"
#include "UserStack.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;
using Route = velmora::test::UploadBackend::Route;
using Clock = std::chrono::steady_clock;
using velmora::bench::Usage;
using velmora::bench::usageOf;

namespace {

// The level the shipped configuration logs at.
std::string shippedLogLevel() {
    std::ifstream config(std::string(VELMORA_SOURCE_DIR) + "/resources/config.yaml");
    bool inLogging = false;
    for (std::string line; std::getline(config, line);) {
        if (line.rfind("logging:", 0) == 0) inLogging = true;
        else if (!line.empty() && line[0] != ' ') inLogging = false;
        if (const auto at = line.find("level:"); inLogging && at != std::string::npos) {
            std::string level = line.substr(at + 6);
            level.erase(0, level.find_first_not_of(' '));
            return level;
        }
    }
    return "debug";
}

std::uintmax_t sizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// Bytes of the log's lines that only this desktop writes: the offscreen
// platform's lack of raise() and masks, and the simulated Slack, Safari and
// Chrome without accessibility views of their pages.
// Counted between the offsets `from` and `to`.
std::uintmax_t desktopOnlyBytes(const std::filesystem::path& file, std::uintmax_t from, std::uintmax_t to) {
    static const std::regex desktop(
        R"(This plugin does not support|<(noPrimaryViewSlackSensor[A-Za-z0-9.]*|sensor_failed:[a-zA-Z.]+|noBrowserView)>)");
    std::ifstream log(file);
    log.seekg(std::streamoff(from));
    std::uintmax_t bytes = 0, at = from;
    for (std::string line; at < to && std::getline(log, line); at += line.size() + 1)
        if (std::regex_search(line, desktop)) bytes += line.size() + 1;
    return bytes;
}

std::string counts(const LocalStack& stack) {
    char text[160];
    std::snprintf(text, sizeof text, "event batches %zu, snapshots %zu, blobs %zu, moments %zu", stack.uploads.count(Route::event),
                  stack.uploads.count(Route::snapshot), stack.uploads.count(Route::blob), stack.uploads.count(Route::moment));
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool withTutorials = velmora::bench::takeStackChoice(args);
    const auto arg = [&](std::size_t i) { return i < args.size() ? args[i].c_str() : nullptr; };
    const int seconds = arg(0) ? std::max(2, std::atoi(arg(0))) : 600;
    const int every = arg(1) ? std::max(1, std::atoi(arg(1))) : 30;
    const int idleSeconds = arg(2) ? std::max(0, std::atoi(arg(2))) : 0;
    const bool pages = arg(3) && std::string(arg(3)) == "pages";

    velmora::bench::UserStack user(withTutorials);
    LocalStack& stack = user.stack;
    ProgramSandbox sandbox;
    sandbox.setLogLevel(shippedLogLevel());
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    // Signed in, with the browser extension reporting.
    if (!velmora::bench::startSignedIn(sandbox, true)) return 1;
    const qint64 pid = sandbox.process().processId();

    const char* applications[] = {"com.apple.mail", "com.apple.Safari", "com.tinyspeck.slackmacgap"};
    // The page shows once the checklist has answered.
    for (int i = 0; i < 100 && velmora::bench::landedPage(sandbox.logText()) == "unknown"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("velmora (process %lld) signed in against %s, on the page %s; switching the frontmost application once a "
                "second for %d s\n\n",
                static_cast<long long>(pid), user.name(), velmora::bench::landedPage(sandbox.logText()).c_str(), seconds);
    std::printf("%8s %14s %10s %8s %12s %12s %10s   %s\n", "time", "CPU (1 core)", "RSS", "threads", "main wakes/s",
                "preempted/s", "log MB/h", "requests received by the backend");

    const auto start = Clock::now();
    const Usage first = usageOf(pid);
    const std::uintmax_t firstLog = sizeOf(sandbox.log());
    std::uintmax_t lastLog = firstLog;
    Usage last = first;
    auto lastAt = start;
    std::vector<double> rss{first.rssMiB};
    double peakCpu = 0;
    int failures = 0;
    for (int tick = 1; tick <= seconds; ++tick) {
        const auto answer = sandbox.send(QByteArray(R"({"event": "activate", "bundleIdentifier": ")") +
                                         applications[tick % 3] + R"("})");
        if (!answer["ok"].toBool()) ++failures;
        std::this_thread::sleep_until(start + std::chrono::seconds(tick));
        if (tick % every && tick != seconds) continue;
        const auto now = Clock::now();
        const Usage u = usageOf(pid);
        const double span = std::chrono::duration<double>(now - lastAt).count();
        const double cpu = (u.cpuSeconds - last.cpuSeconds) / span * 100;
        const std::uintmax_t log = sizeOf(sandbox.log());
        peakCpu = std::max(peakCpu, cpu);
        std::printf("%7ds %13.2f%% %7.1f MiB %8d %12.1f %12.1f %10.2f   %s\n", tick, cpu, u.rssMiB, u.threads,
                    double(u.mainWakes - last.mainWakes) / span, double(u.mainPreempted - last.mainPreempted) / span,
                    double(log - lastLog) / 1e6 / span * 3600, counts(stack).c_str());
        std::fflush(stdout);
        rss.push_back(u.rssMiB);
        last = u;
        lastAt = now;
        lastLog = log;
    }
    const double total = std::chrono::duration<double>(lastAt - start).count();
    const double meanCpu = (last.cpuSeconds - first.cpuSeconds) / total * 100;
    std::printf("\non the page %s:", velmora::bench::landedPage(sandbox.logText()).c_str());
    std::printf(" mean CPU %.2f%% of a core (highest sample %.2f%%), RSS %.1f MiB at the start, %.1f MiB at the end, "
                "highest %.1f MiB (goal <= 0.6%% and <= 60 MiB, flat)\n",
                meanCpu, peakCpu, rss.front(), rss.back(), *std::max_element(rss.begin(), rss.end()));
    std::printf("main thread %.1f wake-ups a second (and preempted %.1f times a second); log at level %s grew %.2f MB an hour (goal < 1)\n",
                double(last.mainWakes - first.mainWakes) / total, double(last.mainPreempted - first.mainPreempted) / total,
                shippedLogLevel().c_str(),
                double(lastLog - firstLog) / 1e6 / total * 3600);
    const double desktopOnly = double(desktopOnlyBytes(sandbox.log(), firstLog, lastLog)) / 1e6 / total * 3600;
    std::printf("of which %.2f MB an hour are lines only this desktop writes (the offscreen platform's, the simulated "
                "applications' missing views): %.2f MB an hour of the program's own\n",
                desktopOnly, double(lastLog - firstLog) / 1e6 / total * 3600 - desktopOnly);
    if (failures) std::printf("%d switches were refused by the control channel\n", failures);
    std::printf("threads: %d at the start, %d at the end of the switches\n", first.threads, last.threads);

    if (idleSeconds > 0) {
        std::printf("\nleft alone for %d s\n", idleSeconds);
        const auto idleStart = Clock::now();
        Usage previous = last;
        auto previousAt = lastAt;
        for (int tick = every; tick <= idleSeconds; tick += every) {
            std::this_thread::sleep_until(idleStart + std::chrono::seconds(tick));
            const auto now = Clock::now();
            const Usage u = usageOf(pid);
            const double span = std::chrono::duration<double>(now - previousAt).count();
            const double cpu = (u.cpuSeconds - previous.cpuSeconds) / span * 100;
            std::printf("%7ds %13.2f%% %7.1f MiB %8d %12.1f %12.1f\n", tick, cpu, u.rssMiB, u.threads,
                        double(u.mainWakes - previous.mainWakes) / span, double(u.mainPreempted - previous.mainPreempted) / span);
            std::fflush(stdout);
            previous = u;
            previousAt = now;
        }
        std::printf("idle: %d threads, RSS %.1f MiB at the end\n", previous.threads, previous.rssMiB);
    }
    if (pages) {
        std::printf("\npages opened one after the other (RSS after each)\n");
        velmora::bench::walkPages(sandbox, stack, applications, [&](const char* what, bool ok) {
            std::printf("%-34s %7.1f MiB%s\n", what, usageOf(pid).rssMiB, ok ? "" : "  (not opened)");
            std::fflush(stdout);
        });
    }
    sandbox.interrupt();
    return 0;
}
