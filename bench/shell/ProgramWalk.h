#pragma once
// What a running program uses, read from /proc, and the walk through the
// pages a user opens after signing in, driven through the control channel.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

namespace velmora::bench {

struct Usage {
    double cpuSeconds = 0; // user + system
    double rssMiB = 0;
    int threads = 0;
    long mainWakes = 0;     // the main thread's voluntary context switches: each a sleep and a wake-up
    long mainPreempted = 0; // its involuntary ones: the processor taken while it ran
};

inline Usage usageOf(qint64 pid) {
    Usage u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // Fields after the command's closing parenthesis; utime and stime are 14th and 15th.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    u.cpuSeconds = (utime + stime) / double(::sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) u.rssMiB = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("Threads:", 0) == 0) u.threads = std::stoi(line.substr(8));
    }
    std::ifstream main("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(main, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.mainWakes = std::stol(line.substr(24));
        if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) u.mainPreempted = std::stol(line.substr(27));
    }
    return u;
}

// CPU time (user + system) of each live thread of a process, by thread id,
// with the thread's name.
struct ThreadTime {
    std::string name;
    double cpuSeconds = 0;
};

inline std::map<long, ThreadTime> threadTimesOf(qint64 pid) {
    std::map<long, ThreadTime> out;
    std::error_code error;
    const auto tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        out[std::stol(task.path().filename().string())] = {text.substr(open + 1, close - open - 1),
                                                           (utime + stime) / double(::sysconf(_SC_CLK_TCK))};
    }
    return out;
}

// The CPU time each thread name took between two readings, most first; a
// thread that ended in between is not counted.
inline std::vector<std::pair<std::string, double>> threadTimesBetween(const std::map<long, ThreadTime>& before,
                                                                      const std::map<long, ThreadTime>& after) {
    std::map<std::string, double> byName;
    for (const auto& [tid, now] : after) {
        const auto was = before.find(tid);
        byName[now.name] += now.cpuSeconds - (was == before.end() ? 0 : was->second.cpuSeconds);
    }
    std::vector<std::pair<std::string, double>> out(byName.begin(), byName.end());
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

// Every thread id a process shows while it is watched, with the thread's name
// as first seen, read from /proc every 20 ms on a thread of its own: a thread
// that lives a few milliseconds may be missed, a queue's worker (which waits
// seconds for work) never is.
class ThreadIds {
public:
    explicit ThreadIds(qint64 pid)
        : sampler_([this, pid] {
              const auto tasks = "/proc/" + std::to_string(pid) + "/task";
              while (!stop_) {
                  std::error_code error;
                  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
                      const long id = std::stol(task.path().filename().string());
                      {
                          std::lock_guard guard(lock_);
                          if (seen_.contains(id)) continue;
                      }
                      std::ifstream comm(task.path() / "comm");
                      std::string name;
                      std::getline(comm, name);
                      std::lock_guard guard(lock_);
                      seen_.emplace(id, name);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~ThreadIds() { stop(); }
    void stop() {
        stop_ = true;
        if (sampler_.joinable()) sampler_.join();
    }
    std::size_t count() const {
        std::lock_guard guard(lock_);
        return seen_.size();
    }
    // The names of the threads seen that `before` (a reading of the same
    // process) did not have, and how many of each, most first.
    template <class Known> std::vector<std::pair<int, std::string>> madeSince(const Known& before) const {
        std::map<std::string, int> byName;
        {
            std::lock_guard guard(lock_);
            for (const auto& [id, name] : seen_)
                if (!before.contains(id)) ++byName[name];
        }
        std::vector<std::pair<int, std::string>> out;
        for (const auto& [name, n] : byName) out.emplace_back(n, name);
        std::sort(out.rbegin(), out.rend());
        return out;
    }

private:
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::map<long, std::string> seen_;
    std::thread sampler_;
};

// The program started on the `make run` desktop and signed in to the local
// stack past the introduction, so that the signed-in services start (with
// `extension`, the browser extension reporting too); until start-up is done.
// Says on the standard error what failed.
inline bool startSignedIn(velmora::test::ProgramSandbox& sandbox, bool extension) {
    using velmora::test::LocalStack;
    if (!sandbox.start({"--scenario", QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json"})) {
        std::fprintf(stderr, "velmora did not start\n");
        return false;
    }
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    if (!sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool() || !sandbox.send(signIn)["ok"].toBool() ||
        (extension && !sandbox.send(R"({"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"})")["ok"].toBool()) ||
        !sandbox.waitForLog("startup done", std::chrono::seconds(60))) {
        std::fprintf(stderr, "velmora did not sign in and start\n%s\n", sandbox.logText().c_str());
        return false;
    }
    return true;
}

// Each page opened as a user would, one after the other (the Ask page with a
// question answered, a recorded meeting, every settings page, back on Learn),
// then a minute of switching the frontmost application among `applications`
// (three). `settled` hears each step once it has settled, and whether it was
// taken.
inline void walkPages(velmora::test::ProgramSandbox& sandbox, velmora::test::LocalStack& stack, const char* const* applications,
                      const std::function<void(const char* what, bool ok)>& settled) {
    const auto send = [&](const QByteArray& line) { return sandbox.send(line)["ok"].toBool(); };
    const auto settle = [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
    const auto report = [&](const char* what, bool ok) {
        settle(3);
        settled(what, ok);
    };
    report("before", true);
    bool ok = send(R"({"event": "reopen"})") && send(R"({"event": "click", "widget": "askButton"})");
    report("Ask page", ok);
    const auto asked = stack.threads.questions().size();
    ok = send(R"({"event": "click", "widget": "newThreadButton"})") && send(R"({"event": "click", "widget": "textEntry"})") &&
         send(R"({"event": "typeText", "text": "What is the budget for the spring?"})");
    settle(2);
    ok = ok && send(R"({"event": "pressKey", "key": "Return"})");
    for (int i = 0; i < 60 && stack.threads.questions().size() == asked; ++i) settle(1);
    settle(5); // the answer streamed to its end
    report("a question answered", ok && stack.threads.questions().size() > asked);
    const auto meetings = stack.meetings.ids();
    ok = !meetings.empty() &&
         send(QByteArray(R"({"event": "openURL", "url": "velmora://mtg?tid=)") + meetings.front().c_str() + R"("})");
    report("a recorded meeting", ok);
    ok = send(R"({"event": "click", "widget": "settingsButton"})");
    report("Settings", ok);
    for (const char* page : {"Privacy", "Calendars", "Shortcuts", "Account", "Help & Support", "Preferences"}) {
        ok = send(QByteArray(R"({"event": "click", "text": ")") + page + R"("})");
        report(page, ok);
    }
    ok = send(R"({"event": "click", "widget": "learnButton"})");
    report("back on Learn", ok);
    for (int tick = 0; tick < 60; ++tick) {
        sandbox.send(QByteArray(R"({"event": "activate", "bundleIdentifier": ")") + applications[tick % 3] + R"("})");
        settle(1);
    }
    report("after a minute of switching", true);
}

} // namespace velmora::bench
