// The whole program's footprint on `make run`'s road: velmora on the
// `make run` desktop against the local stack's fake backend with its Learn
// checklist, its session kept in a keyring of its own (a private session bus
// and gnome-keyring, as `make run` starts when the desktop has none). It signs
// in once (the first start), quits, and starts again as a returning user does,
// restoring the session and landing on Learn; that start is then walked
// through the pages a user opens next (bench/shell/ProgramWalk.h). Beside it,
// in the same run, the anchor: the minimal Qt Widgets program showing one
// window (bench/shell/minimal_window).
//
// For each: resident and proportional memory (RSS, PSS), threads, and the
// executable code mapped, by object; the highest thread count and resident
// memory while velmora starts, and the threads left 30 s after the last step.
//
//   bench_footprint [walk]     # without "walk", only the two starts
#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProgramWalk.h"
#include "UserStack.h"
#include "support/LocalStack.h"
#include "support/PrivateSecretStore.h"
#include "support/ProgramSandbox.h"

namespace fs = std::filesystem;
using velmora::test::LocalStack;
using velmora::test::PrivateSecretStore;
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

// The child process of this one named `name` (as the system keeps it, 15
// characters), or 0.
qint64 childProcess(const std::string& name) {
    const std::string parent = std::to_string(::getpid());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        if (id.empty() || !std::isdigit(static_cast<unsigned char>(id[0]))) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state, ppid;
        const std::string command = text.substr(text.find('(') + 1, close - text.find('(') - 1);
        if (rest >> state >> ppid && ppid == parent && command == name.substr(0, 15)) return std::stoll(entry.path().filename().string());
    }
    return 0;
}

// The highest thread count of a process and the threads it had then, read
// every few milliseconds until stopped. Without a process, the child process
// named `name` this one starts next, from its first moment.
class ThreadPeak {
public:
    explicit ThreadPeak(qint64 process, std::string name = {})
        : sampler_([this, process, name] {
              qint64 pid = process;
              while (!stop_ && !pid) {
                  pid = childProcess(name);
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

    velmora::bench::UserStack user(true);
    LocalStack& stack = user.stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    std::optional<PrivateSecretStore> keyring;
    if (auto why = PrivateSecretStore::unavailable()) {
        std::printf("WITHOUT the keyring (%s): the session is kept in memory, not as on make run's desktop\n", why->c_str());
    } else if (auto failed = keyring.emplace().start()) {
        std::fprintf(stderr, "the keyring did not start: %s\n", failed->c_str());
        return 1;
    } else {
        sandbox.environment().insert("DBUS_SESSION_BUS_ADDRESS", keyring->busAddress());
    }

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
    std::printf("%-36s %7.1f MiB RSS %7.1f MiB PSS %5d threads %7.1f MiB code in %zu objects\n", "minimal Qt Widgets window",
                qt.rssMiB, qt.pssMiB, qt.threads, qt.codeMiB, qt.codeByObject.size());

    const std::string programName = sandbox.program().filename().string();
    const auto startsDone = [&] {
        const std::string log = sandbox.logText();
        int n = 0;
        for (auto at = log.find("startup done"); at != std::string::npos; at = log.find("startup done", at + 1)) ++n;
        return n;
    };
    // The services signed in start, and the landing page's content arrives.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::seconds(10)); };

    // The first start: the introduction and the sign-in.
    ThreadPeak firstPeak(0, programName);
    if (!velmora::bench::startSignedIn(sandbox, false)) return 1;
    settle();
    const int firstThreads = firstPeak.stop();
    const Footprint first = footprintOf(sandbox.process().processId());
    print("velmora after signing in", first);
    std::printf("  start-up: at most %d threads, resident memory at most %.1f MiB\n", firstThreads, first.peakRssMiB);
    std::printf("  threads at the highest: %s\n", listed(firstPeak.namesAtPeak()).c_str());
    const int startsBefore = startsDone();
    if (sandbox.interrupt() != 0) {
        std::fprintf(stderr, "velmora did not end cleanly\n%s\n", sandbox.logText().c_str());
        return 1;
    }

    // The returning user's start: the session from the keyring, landing on Learn.
    ThreadPeak startPeak(0, programName);
    if (!sandbox.start({"--scenario", QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json"})) {
        std::fprintf(stderr, "velmora did not start again\n");
        return 1;
    }
    for (int i = 0; i < 600 && startsDone() == startsBefore; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (startsDone() == startsBefore) {
        std::fprintf(stderr, "velmora did not start signed in\n%s\n", sandbox.logText().c_str());
        return 1;
    }
    const qint64 pid = sandbox.process().processId();
    settle();
    const int startThreads = startPeak.stop();
    const Footprint signedIn = footprintOf(pid);
    print("velmora started signed in", signedIn);
    std::printf("  on the page %s\n", velmora::bench::landedPage(sandbox.logText()).c_str());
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

    std::printf("\n%-34s %12s %12s\n", keyring ? "with the keyring" : "WITHOUT the keyring", "velmora", "/ minimal");
    std::printf("%-34s %8.1f MiB %11.2fx   (goal <= 60 MiB)\n", "RSS after signing in", first.rssMiB, first.rssMiB / qt.rssMiB);
    std::printf("%-34s %8d     %11.2fx   (goal <= 50)\n", "threads signing in (highest)", firstThreads, double(firstThreads) / qt.threads);
    std::printf("%-34s %8.1f MiB %11.2fx\n", "RSS signing in (highest)", first.peakRssMiB, first.peakRssMiB / qt.rssMiB);
    std::printf("%-34s %8.1f MiB %11.2fx   (goal <= 60 MiB)\n", "RSS started signed in", signedIn.rssMiB, signedIn.rssMiB / qt.rssMiB);
    std::printf("%-34s %8.1f MiB %11.2fx\n", "PSS started signed in", signedIn.pssMiB, signedIn.pssMiB / qt.pssMiB);
    std::printf("%-34s %8.1f MiB %11.2fx\n", "code started signed in", signedIn.codeMiB, signedIn.codeMiB / qt.codeMiB);
    std::printf("%-34s %8d     %11.2fx   (goal <= 50)\n", "threads at start-up (highest)", startThreads,
                double(startThreads) / qt.threads);
    std::printf("%-34s %8.1f MiB %11.2fx\n", "RSS at start-up (highest)", signedIn.peakRssMiB, signedIn.peakRssMiB / qt.rssMiB);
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
