// Ask answers from a backend that pushes the client's bounds, through the
// real client, the open thread's message list and the fake backend on
// 127.0.0.1, with the log written to a file as the program writes it:
//   0  an answer without end, as fast as it is read: after the cut at the
//      size limit, whether the server saw the connection close within 3 s,
//      the bytes it still got rid of meanwhile and the process's CPU use;
//   1  endless events of 41 bytes that are no JSON, and
//   2  endless events of 3 bytes: until the answer ends, the peak resident
//      growth, the time, the bytes read;
//   3  50 events of 20,000 sources that do not decode: the log lines and
//      bytes written, per byte received.
// Each run also gives the main thread's longest turn.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include "QtBench.h"
#include "OpenThread.h"
#include "SelfStatus.h"

#include "Platform/Bundle.h"
#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Logger.h"
#include "VelmoraKit/system/Config.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/StreamedReplies.h"
#include "support/ThreadBackend.h"

namespace {

using velmora::bench::resetPeak;
using velmora::bench::statusKiB;

using namespace velmora;
using namespace velmora::app;
using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The log goes to a file of its own at the shipped level; the rest of the
// configuration stays the source tree's.
std::filesystem::path logFile() {
    static const std::filesystem::path file = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        const std::filesystem::path dir(pattern);
        std::ofstream(dir / "config.yaml") << "logging:\n  level: info\n  path: " << dir.string() << "\n  name: velmora\n";
        platform::Bundle::setResourcesDirectory(dir);
        Config::resetForTesting();
        Log::configure();
        platform::Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
        Config::resetForTesting();
        return dir / "velmora.log";
    }();
    return file;
}

struct LogCount {
    std::uintmax_t bytes = 0;
    std::size_t lines = 0;
};
LogCount logged() {
    LogCount c;
    std::ifstream in(logFile(), std::ios::binary);
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        c.bytes += static_cast<std::uintmax_t>(in.gcount());
        c.lines += static_cast<std::size_t>(std::count(buffer, buffer + in.gcount(), '\n'));
    }
    return c;
}

QByteArray undecodableSources() {
    QJsonArray list;
    for (int i = 0; i < 20'000; ++i) list.append(QJsonObject{{"id", "bad" + QString::number(i)}});
    return test::ThreadBackend::event(test::ThreadBackend::eventData("a", list));
}

void BM_HostileAnswer(benchmark::State& state) {
    QApplication& app = bench::application("bench_ask_hostile_stream");
    (void)app;
    style::setAnimationsEnabled(false);
    (void)logFile();
    const int run = static_cast<int>(state.range(0));
    for (auto _ : state) {
        test::CloudEnvironment env;
        env.auth->signIn();
        test::ThreadBackend threads(env.backend);
        threads.add({.id = "t1", .title = "Plan", .updatedAt = "2024-05-01T10:00:00Z"});
        switch (run) {
        case 0:
            threads.setAnswers({test::repeated(test::ThreadBackend::event(test::ThreadBackend::eventData(
                                                   QString("The plan for the quarter holds. ").repeated(3))),
                                               -1)});
            break;
        case 1: threads.setAnswers({test::repeated("event: group_thread_response\ndata: oops\n\n", -1)}); break;
        case 2: threads.setAnswers({test::repeated("x\n\n", -1)}); break;
        case 3: threads.setAnswers({test::repeated(undecodableSources(), 50)}); break;
        }
        bench::OpenThread open;
        auto& [manager, chat, partial, list] = open;

        double longest = 0;
        auto turn = [&] {
            const auto at = Clock::now();
            DispatchQueue::performMainQueueBlocks();
            QApplication::processEvents();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - at).count());
        };
        const LogCount logBefore = logged();
        resetPeak();
        const long before = statusKiB("VmRSS:");
        chat.ask(VmTextFieldQuery::plain("What holds?"), false, false);
        const auto start = Clock::now();
        // Up to 90 s, and no further than 3 GiB: past that the run is stopped and says so.
        bool gaveUp = false;
        while (!chat.queryLoadingState.value().is<AskVelmoraViewModel::LoadingState::Idle>()) {
            turn();
            if (Clock::now() - start > std::chrono::seconds(90) || statusKiB("VmRSS:") - before > 3L << 20) {
                gaveUp = true;
                break;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const qint64 atEnd = env.backend.streamedBytes();
        state.counters["seconds_to_end"] = seconds;
        state.counters["gave_up"] = gaveUp ? 1 : 0;
        state.counters["read_MiB"] = double(atEnd) / (1 << 20);
        state.counters["peak_growth_MiB"] = double(statusKiB("VmHWM:") - before) / 1024.0;
        if (run == 0) {
            // The program runs on after the cut: three more seconds of its loop.
            const double cpuAtCut = cpuSeconds();
            const auto cut = Clock::now();
            bool closed = false;
            while (Clock::now() - cut < std::chrono::seconds(3)) {
                turn();
                closed = closed || env.backend.openStreams() == 0;
            }
            const double wall = std::chrono::duration<double>(Clock::now() - cut).count();
            state.counters["closed_within_3s"] = closed || env.backend.openStreams() == 0 ? 1 : 0;
            state.counters["MiB_after_cut"] = double(env.backend.streamedBytes() - atEnd) / (1 << 20);
            state.counters["cpu_after_cut_pct"] = 100.0 * (cpuSeconds() - cpuAtCut) / wall;
        }
        const LogCount logAfter = logged();
        state.counters["log_lines"] = double(logAfter.lines - logBefore.lines);
        state.counters["log_MiB"] = double(logAfter.bytes - logBefore.bytes) / (1 << 20);
        state.counters["log_bytes_per_byte_read"] = atEnd > 0 ? double(logAfter.bytes - logBefore.bytes) / double(atEnd) : 0;
        state.counters["longest_turn_ms"] = longest;
        const auto answer = std::dynamic_pointer_cast<VelmoraResponseMessage>(chat.thread.value()->messages.value().back());
        state.counters["shown_chars"] = answer ? double(answer->text.value().size()) : 0;
        chat.stopStreaming();
        test::drainMainQueue({}, std::chrono::milliseconds(200));
        const char* labels[] = {"an answer without end", "41-byte events that are no JSON", "3-byte events",
                                "20,000 sources that do not decode, 50 times"};
        state.SetLabel(labels[run]);
    }
}
BENCHMARK(BM_HostileAnswer)->ArgName("run")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
