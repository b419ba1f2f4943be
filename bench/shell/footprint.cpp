// The whole program's footprint as a returning user meets it: velmora on the
// `make run` desktop against the local stack's fake backend, signed in and
// left on its landing page, then walked through the pages a user opens next
// (bench/shell/ProgramWalk.h). Beside it, in the same run, the anchor: the
// minimal Qt Widgets program showing one window (bench/shell/minimal_window).
//
// For each: resident and proportional memory (RSS, PSS), threads, and the
// executable code mapped, by object; the highest thread count and resident
// memory while velmora starts and signs in, and the threads left 30 s after
// the last step.
//
//   bench_footprint [walk]     # without "walk", only start-up and sign-in
#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProgramWalk.h"
#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

namespace fs = std::filesystem;
using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {

struct Footprint {
    double rssMiB = 0, pssMiB = 0, peakRssMiB = 0;
    int threads = 0;
    double codeMiB = 0; // resident executable mappings
    std::map<std::string, double> codeByObject; // MiB
};

double kibField(const std::string& line, std::size_t prefix) { return std::stod(line.substr(prefix)) / 1024.0; }

Footprint footprintOf(qint64 pid) {
    Footprint f;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) f.rssMiB = kibField(line, 6);
        if (line.rfind("VmHWM:", 0) == 0) f.peakRssMiB = kibField(line, 6);
        if (line.rfind("Threads:", 0) == 0) f.threads = std::stoi(line.substr(8));
    }
    std::ifstream rollup(proc + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Pss:", 0) == 0) f.pssMiB = kibField(line, 4);
    // Each mapping's header ("start-end perms offset dev inode path") and then its fields.
    std::ifstream smaps(proc + "/smaps");
    std::string object;
    bool executable = false;
    for (std::string line; std::getline(smaps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            std::istringstream header(line);
            std::string range, perms, offset, dev, inode, path;
            header >> range >> perms >> offset >> dev >> inode;
            std::getline(header >> std::ws, path);
            executable = perms.size() > 2 && perms[2] == 'x';
            object = path.empty() ? "[anonymous]" : fs::path(path).filename().string();
        } else if (executable && line.rfind("Rss:", 0) == 0) {
            const double mib = kibField(line, 4);
            f.codeMiB += mib;
            f.codeByObject[object] += mib;
        }
    }
    return f;
}

void print(const char* what, const Footprint& f) {
    std::printf("%-36s %7.1f MiB RSS %7.1f MiB PSS %5d threads %7.1f MiB code in %zu objects\n", what, f.rssMiB, f.pssMiB,
                f.threads, f.codeMiB, f.codeByObject.size());
    std::fflush(stdout);
}

void printLargestCode(const Footprint& f, std::size_t count) {
    std::vector<std::pair<double, std::string>> objects;
    for (const auto& [name, mib] : f.codeByObject) objects.emplace_back(mib, name);
    std::sort(objects.rbegin(), objects.rend());
    for (std::size_t i = 0; i < std::min(count, objects.size()); ++i)
        std::printf("    %-40s %6.2f MiB\n", objects[i].second.c_str(), objects[i].first);
}

// The threads of a process by name, and how many have each.
std::map<std::string, int> threadNames(qint64 pid) {
    std::map<std::string, int> names;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    return names;
}

std::string listed(const std::map<std::string, int>& names) {
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto& [name, count] : names) byCount.emplace_back(count, name);
    std::sort(byCount.rbegin(), byCount.rend());
    std::string out;
    for (const auto& [count, name] : byCount) out += (out.empty() ? "" : ", ") + name + (count > 1 ? " x" + std::to_string(count) : "");
    return out;
}

// The one child process of this one, or 0.
qint64 childProcess() {
    const std::string parent = std::to_string(::getpid());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state, ppid;
        if (rest >> state >> ppid && ppid == parent) return std::stoll(name);
    }
    return 0;
}

// The highest thread count of a process and the threads it had then, read
// every few milliseconds until stopped. Without a process, the first child
// process this one starts, from its first moment.
class ThreadPeak {
public:
    explicit ThreadPeak(qint64 process = 0)
        : sampler_([this, process] {
              qint64 pid = process;
              while (!stop_ && !pid) {
                  pid = childProcess();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              while (!stop_) {
                  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
                  for (std::string line; std::getline(status, line);) {
                      if (line.rfind("Threads:", 0) != 0) continue;
                      const int threads = std::stoi(line.substr(8));
                      if (threads > peak_) {
                          peak_ = threads;
                          names_ = threadNames(pid);
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~ThreadPeak() { stop(); }
    int stop() {
        stop_ = true;
        if (sampler_.joinable()) sampler_.join();
        return peak_;
    }
    // After stop().
    const std::map<std::string, int>& namesAtPeak() const { return names_; }

private:
    std::atomic<bool> stop_{false};
    int peak_ = 0; // the sampler's until stopped
    std::map<std::string, int> names_;
    std::thread sampler_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool walk = argc > 1 && std::string(argv[1]) == "walk";
    const fs::path minimal = VELMORA_MINIMAL_WINDOW;
    if (!fs::exists(minimal)) {
        std::fprintf(stderr, "%s is missing: build the benchmarks first\n", minimal.c_str());
        return 1;
    }

    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));

    // The anchor first, on the same desktop and in the same environment.
    QProcess anchor;
    anchor.setProcessEnvironment(sandbox.environment());
    anchor.start(QString::fromStdString(minimal.string()), {});
    if (!anchor.waitForStarted()) {
        std::fprintf(stderr, "the minimal program did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Footprint qt = footprintOf(anchor.processId());
    anchor.kill();
    anchor.waitForFinished();

    ThreadPeak startPeak;
    if (!velmora::bench::startSignedIn(sandbox, false)) return 1;
    const qint64 pid = sandbox.process().processId();
    // The services signed in start, and the landing page's content arrives.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const int startThreads = startPeak.stop();
    const Footprint signedIn = footprintOf(pid);

    std::printf("%-36s %7.1f MiB RSS %7.1f MiB PSS %5d threads %7.1f MiB code in %zu objects\n", "minimal Qt Widgets window",
                qt.rssMiB, qt.pssMiB, qt.threads, qt.codeMiB, qt.codeByObject.size());
    print("velmora signed in (landing page)", signedIn);
    std::printf("  start-up: at most %d threads, resident memory at most %.1f MiB\n", startThreads, signedIn.peakRssMiB);
    std::printf("  threads at the highest: %s\n", listed(startPeak.namesAtPeak()).c_str());
    std::printf("  threads signed in: %s\n", listed(threadNames(pid)).c_str());
    std::printf("  largest code:\n");
    printLargestCode(signedIn, 10);

    Footprint walked = signedIn;
    int walkThreads = 0;
    if (walk) {
        std::printf("\nthe walk\n");
        const char* applications[] = {"com.apple.mail", "com.apple.Safari", "com.tinyspeck.slackmacgap"};
        ThreadPeak walkPeak(pid);
        velmora::bench::walkPages(sandbox, stack, applications, [&](const char* what, bool ok) {
            print((std::string("  ") + what + (ok ? "" : " (not opened)")).c_str(), footprintOf(pid));
        });
        walkThreads = walkPeak.stop();
        std::printf("  threads at the walk's highest: %s\n", listed(walkPeak.namesAtPeak()).c_str());
        walked = footprintOf(pid);
        std::printf("  largest code after the walk:\n");
        printLargestCode(walked, 10);
    }

    std::printf("\n%-34s %12s %12s\n", "", "velmora", "/ minimal");
    std::printf("%-34s %8.1f MiB %11.2fx   (goal <= 60 MiB)\n", "RSS signed in", signedIn.rssMiB, signedIn.rssMiB / qt.rssMiB);
    std::printf("%-34s %8.1f MiB %11.2fx\n", "PSS signed in", signedIn.pssMiB, signedIn.pssMiB / qt.pssMiB);
    std::printf("%-34s %8.1f MiB %11.2fx\n", "code signed in", signedIn.codeMiB, signedIn.codeMiB / qt.codeMiB);
    std::printf("%-34s %8d     %11.2fx   (goal <= 50)\n", "threads at start-up (highest)", startThreads,
                double(startThreads) / qt.threads);
    std::printf("%-34s %8d     %11.2fx\n", "threads signed in", signedIn.threads, double(signedIn.threads) / qt.threads);
    if (walk) {
        std::printf("%-34s %8.1f MiB %11.2fx   (goal <= 64 MiB)\n", "RSS after the walk", walked.rssMiB, walked.rssMiB / qt.rssMiB);
        std::printf("%-34s %8.1f MiB %11.2fx\n", "PSS after the walk", walked.pssMiB, walked.pssMiB / qt.pssMiB);
        std::printf("%-34s %8.1f MiB %11.2fx\n", "code after the walk", walked.codeMiB, walked.codeMiB / qt.codeMiB);
        std::printf("%-34s %8.1f MiB\n", "RSS highest (start to walk's end)", walked.peakRssMiB);
        std::printf("%-34s %8d\n", "threads during the walk (highest)", walkThreads);
    }
    // Workers of start-up's (or the walk's) bursts end once idle: what stays is
    // what the program keeps while nothing happens.
    std::this_thread::sleep_for(std::chrono::seconds(30));
    const auto settled = threadNames(pid);
    int settledCount = 0;
    for (const auto& [name, count] : settled) settledCount += count;
    std::printf("%-34s %8d     %11.2fx\n", "threads 30 s later", settledCount, double(settledCount) / qt.threads);
    std::printf("  threads 30 s later: %s\n", listed(settled).c_str());
    sandbox.interrupt();
    return 0;
}
