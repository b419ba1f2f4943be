// Soak run of the whole program: velmora on the `make run` desktop, signed in
// to the fake backend of `make run`'s stack (landing on Learn; with "ask",
// the stack without tutorials, landing on Ask), while the frontmost application
// changes once a second (Mail, Safari, Slack in turn) through the control
// channel. The session is kept in a keyring of its own (a private session bus),
// as on `make run`'s desktop. Samples the program's CPU time (share of one
// core), resident memory, threads, the thread ids seen so far (threads made
// and ended show as a growing count), the main thread's wake-ups (the times it went to sleep and
// woke again; apart from them, the times the scheduler took the processor
// from it while it ran) and the log's growth over time
// (the log at the shipped level), and counts what reached the backend. Then,
// for `idle-seconds`, the program is left alone: its idle threads should end.
// With "pages", the pages a user opens next are opened one after the other
// (the Ask page with a question answered, a recorded meeting, every settings
// page), the resident memory read after each, then again after a minute of
// switching: what the pages keep once they are left.
//
// With "both", two programs run side by side, one on each stack, and take the
// same switches: the pair's CPU shares come from one run on one machine load.
// When the benchmark is given two processors or more (taskset -c 5,6), each
// program keeps to one of its own, the first to the Learn program. Leaving
// alone and the pages then follow the Learn program. The summary says which
// threads took the CPU time.
//
//   bench_soak [seconds] [sample-seconds] [idle-seconds] [pages] [learn|ask|both]   # default 600 s, a sample every 30 s, 0 s idle, learn
//   taskset -c 6,7 bench_soak 1200 60 0 both   # twenty minutes, the two landing pages paired
#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProgramWalk.h"
#include "UserStack.h"
#include "support/PrivateSecretStore.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::PrivateSecretStore;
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

// One program under soak, with its stack and what was read of it.
struct Soaked {
    explicit Soaked(bool withTutorials) : user(withTutorials) {}
    velmora::bench::UserStack user;
    // The session in a keyring of its own, as on `make run`'s desktop.
    std::optional<PrivateSecretStore> keyring;
    ProgramSandbox sandbox;
    std::unique_ptr<velmora::bench::ThreadIds> threadIds;
    qint64 pid = 0;
    Usage first, last;
    std::map<long, velmora::bench::ThreadTime> firstThreads;
    std::uintmax_t firstLog = 0, lastLog = 0;
    std::vector<double> rss;
    double peakCpu = 0;
    int failures = 0;

    std::string page() const { return velmora::bench::landedPage(sandbox.logText()); }
};

// Whether the frontmost application's dot is on screen, as the program says.
bool dotShown(ProgramSandbox& sandbox) {
    const auto state = sandbox.send(R"({"query": "state"})");
    const auto front = state["frontmost"].toString();
    for (const auto value : state["dots"].toArray()) {
        const auto dot = value.toObject();
        if (dot["bundleIdentifier"].toString() == front && dot["visible"].toBool()) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool both = std::erase(args, std::string("both")) > 0;
    const bool withTutorials = velmora::bench::takeStackChoice(args);
    const auto arg = [&](std::size_t i) { return i < args.size() ? args[i].c_str() : nullptr; };
    const int seconds = arg(0) ? std::max(2, std::atoi(arg(0))) : 600;
    const int every = arg(1) ? std::max(1, std::atoi(arg(1))) : 30;
    const int idleSeconds = arg(2) ? std::max(0, std::atoi(arg(2))) : 0;
    const bool pages = arg(3) && std::string(arg(3)) == "pages";

    std::vector<std::unique_ptr<Soaked>> runs;
    if (both) {
        runs.push_back(std::make_unique<Soaked>(true));
        runs.push_back(std::make_unique<Soaked>(false));
    } else {
        runs.push_back(std::make_unique<Soaked>(withTutorials));
    }
    // Each program of a pair on a processor of its own when there are two:
    // a child keeps the processors of the thread that starts it.
    cpu_set_t given;
    CPU_ZERO(&given);
    ::sched_getaffinity(0, sizeof given, &given);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &given)) processors.push_back(cpu);
    const bool pinEach = runs.size() > 1 && processors.size() >= runs.size();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        auto& run = *runs[i];
        run.sandbox.setLogLevel(shippedLogLevel());
        run.sandbox.setConfig(run.user.stack.configYaml(run.sandbox.root()));
        if (auto why = PrivateSecretStore::unavailable()) {
            std::printf("without a keyring: %s\n", why->c_str());
        } else if (auto failed = run.keyring.emplace().start()) {
            std::fprintf(stderr, "the keyring did not start: %s\n", failed->c_str());
            return 1;
        } else {
            run.sandbox.environment().insert("DBUS_SESSION_BUS_ADDRESS", run.keyring->busAddress());
        }
        if (pinEach) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(processors[i], &one);
            ::sched_setaffinity(0, sizeof one, &one);
        }
        // Signed in, with the browser extension reporting.
        const bool started = velmora::bench::startSignedIn(run.sandbox, true);
        if (pinEach) ::sched_setaffinity(0, sizeof given, &given);
        if (!started) return 1;
        run.pid = run.sandbox.process().processId();
    }

    const char* applications[] = {"com.apple.mail", "com.apple.Safari", "com.tinyspeck.slackmacgap"};
    // The page shows once the checklist has answered.
    for (auto& run : runs) {
        for (int i = 0; i < 100 && run->page() == "unknown"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::printf("velmora (process %lld%s) signed in against %s, on the page %s\n", static_cast<long long>(run->pid),
                    pinEach ? (", processor " + std::to_string(processors[&run - runs.data()])).c_str() : "", run->user.name(),
                    run->page().c_str());
    }
    std::printf("switching the frontmost application once a second for %d s\n\n", seconds);
    std::printf("%8s %-18s %14s %10s %8s %10s %12s %12s %10s   %s\n", "time", "page", "CPU (1 core)", "RSS", "threads", "thread ids",
                "main wakes/s", "preempted/s", "log MB/h", "requests received by the backend");

    const auto start = Clock::now();
    for (auto& run : runs) {
        run->first = run->last = usageOf(run->pid);
        run->firstThreads = velmora::bench::threadTimesOf(run->pid);
        run->threadIds = std::make_unique<velmora::bench::ThreadIds>(run->pid);
        run->firstLog = run->lastLog = sizeOf(run->sandbox.log());
        run->rss = {run->first.rssMiB};
    }
    auto lastAt = start;
    std::vector<bool> dotSeen(runs.size(), false);
    for (int tick = 1; tick <= seconds; ++tick) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            auto& run = *runs[i];
            // Once, early, a second after a switch: the measure is of capture with the dot on screen.
            if (tick == 4) dotSeen[i] = dotShown(run.sandbox);
            const auto answer = run.sandbox.send(QByteArray(R"({"event": "activate", "bundleIdentifier": ")") +
                                                 applications[tick % 3] + R"("})");
            if (!answer["ok"].toBool()) ++run.failures;
        }
        std::this_thread::sleep_until(start + std::chrono::seconds(tick));
        if (tick % every && tick != seconds) continue;
        const auto now = Clock::now();
        const double span = std::chrono::duration<double>(now - lastAt).count();
        for (auto& run : runs) {
            const Usage u = usageOf(run->pid);
            const double cpu = (u.cpuSeconds - run->last.cpuSeconds) / span * 100;
            const std::uintmax_t log = sizeOf(run->sandbox.log());
            run->peakCpu = std::max(run->peakCpu, cpu);
            std::printf("%7ds %-18s %13.2f%% %7.1f MiB %8d %10zu %12.1f %12.1f %10.2f   %s\n", tick, run->page().c_str(), cpu, u.rssMiB,
                        u.threads, run->threadIds->count(), double(u.mainWakes - run->last.mainWakes) / span,
                        double(u.mainPreempted - run->last.mainPreempted) / span,
                        double(log - run->lastLog) / 1e6 / span * 3600, counts(run->user.stack).c_str());
            run->rss.push_back(u.rssMiB);
            run->last = u;
            run->lastLog = log;
        }
        std::fflush(stdout);
        lastAt = now;
    }
    const double total = std::chrono::duration<double>(lastAt - start).count();
    std::vector<double> means;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        auto& run = *runs[i];
        const double meanCpu = (run.last.cpuSeconds - run.first.cpuSeconds) / total * 100;
        means.push_back(meanCpu);
        std::printf("\non the page %s (the dot %s):", run.page().c_str(), dotSeen[i] ? "shown" : "NOT shown");
        std::printf(" mean CPU %.2f%% of a core (highest sample %.2f%%), RSS %.1f MiB at the start, %.1f MiB at the end, "
                    "highest %.1f MiB (goal <= 0.6%% and <= 60 MiB, flat)\n",
                    meanCpu, run.peakCpu, run.rss.front(), run.rss.back(), *std::max_element(run.rss.begin(), run.rss.end()));
        std::printf("main thread %.1f wake-ups a second (and preempted %.1f times a second); log at level %s grew %.2f MB an hour (goal < 1)\n",
                    double(run.last.mainWakes - run.first.mainWakes) / total,
                    double(run.last.mainPreempted - run.first.mainPreempted) / total, shippedLogLevel().c_str(),
                    double(run.lastLog - run.firstLog) / 1e6 / total * 3600);
        const double desktopOnly = double(desktopOnlyBytes(run.sandbox.log(), run.firstLog, run.lastLog)) / 1e6 / total * 3600;
        std::printf("of which %.2f MB an hour are lines only this desktop writes (the offscreen platform's, the simulated "
                    "applications' missing views): %.2f MB an hour of the program's own\n",
                    desktopOnly, double(run.lastLog - run.firstLog) / 1e6 / total * 3600 - desktopOnly);
        // Where the time went, by thread; what ended threads took is the rest.
        std::printf("by thread (%% of a core):");
        double named = 0;
        int shown = 0;
        for (const auto& [name, seconds] : velmora::bench::threadTimesBetween(run.firstThreads, velmora::bench::threadTimesOf(run.pid))) {
            named += seconds;
            if (seconds <= 0 || ++shown > 8) continue;
            std::printf(" %s %.3f,", name.c_str(), seconds / total * 100);
        }
        std::printf(" threads that ended %.3f\n", std::max(0.0, (run.last.cpuSeconds - run.first.cpuSeconds) - named) / total * 100);
        if (run.failures) std::printf("%d switches were refused by the control channel\n", run.failures);
        run.threadIds->stop();
        const auto made = run.threadIds->madeSince(run.firstThreads);
        int madeCount = 0;
        for (const auto& [n, name] : made) madeCount += n;
        std::printf("threads: %d at the start, %d at the end of the switches; %zu thread ids seen, %d made during the switches, "
                    "%.2f a minute (goal: flat, none made while nothing new starts)\n",
                    run.first.threads, run.last.threads, run.threadIds->count(), madeCount, double(madeCount) / total * 60);
        std::printf("threads made during the switches, by name:");
        for (const auto& [n, name] : made) std::printf(" %s %d,", name.c_str(), n);
        std::printf("\n");
    }
    if (means.size() == 2)
        std::printf("\n%s over %s: %+.2f%% of a core (%.2f times)\n", runs[0]->page().c_str(), runs[1]->page().c_str(),
                    means[0] - means[1], means[1] > 0 ? means[0] / means[1] : 0.0);

    // Leaving alone and the page walk read the first program.
    auto& run = *runs.front();
    if (idleSeconds > 0) {
        std::printf("\nleft alone for %d s\n", idleSeconds);
        const auto idleStart = Clock::now();
        Usage previous = run.last;
        auto previousAt = lastAt;
        for (int tick = every; tick <= idleSeconds; tick += every) {
            std::this_thread::sleep_until(idleStart + std::chrono::seconds(tick));
            const auto now = Clock::now();
            const Usage u = usageOf(run.pid);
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
        velmora::bench::walkPages(run.sandbox, run.user.stack, applications, [&](const char* what, bool ok) {
            std::printf("%-34s %7.1f MiB%s\n", what, usageOf(run.pid).rssMiB, ok ? "" : "  (not opened)");
            std::fflush(stdout);
        });
    }
    for (auto& r : runs) r->sandbox.interrupt();
    return 0;
}
