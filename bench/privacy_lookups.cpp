// Privacy look-ups on the capture path: 5,000 user entries and a category
// table of 50,000 hosts, `keep` on five-label hosts from 4 threads; then the
// same while a blocklist sync waits 10 s for the backend. Each caller's
// per-call latency is reported (p50, p99; the counters are the callers'
// average, the lines on standard error each caller's own).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "VelmoraKit/system/System.h"
#include "Zudevoz/events/Blocklist.h"
#include "support/CaptureEnvironment.h"

using namespace zudevoz;

namespace {

std::unique_ptr<test::CaptureEnvironment> gEnv;
std::vector<QUrl> gUrls;

void setUp() {
    if (gEnv) return;
    std::string table = "{\"banking\": [";
    for (int i = 0; i < 50000; ++i) table += (i ? ",\"" : "\"") + std::string("cat") + std::to_string(i) + ".com\"";
    table += "]}";
    gEnv = std::make_unique<test::CaptureEnvironment>(table);
    // The user's entries, as a file written by an earlier session.
    std::string file = R"({"values": [)";
    for (int i = 0; i < 5000; ++i)
        file += (i ? "," : "") + std::string("\"https://user") + std::to_string(i) + ".org/path" + std::to_string(i % 7) + "\"";
    file += "]}";
    std::ofstream(*velmora::System::blocklistFile()) << file;
    Blocklist::resetForTesting();
    for (int i = 0; i < 1000; ++i) {
        // Hits and misses of both kinds, all with five labels.
        const int k = i * 37;
        const char* shapes[] = {"a.b.c.user%1.org/path3", "a.b.c.cat%1.com/x", "a.b.c.miss%1.net/y"};
        std::string s = std::string("https://") + shapes[i % 3];
        s.replace(s.find("%1"), 2, std::to_string(k % 5000));
        gUrls.emplace_back(QString::fromStdString(s));
    }
    Blocklist::keep(gUrls.front()); // load before measuring
}

void runLookups(benchmark::State& state, const char* name) {
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    std::size_t kept = 0;
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        kept += Blocklist::keep(gUrls[i++ % gUrls.size()]);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(kept);
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
    state.counters["p50_us"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
    std::fprintf(stderr, "%s caller %d: p50 %.2f us, p99 %.2f us\n", name, state.thread_index(), at(0.50), at(0.99));
}

void BM_Keep(benchmark::State& state) {
    if (state.thread_index() == 0) setUp();
    runLookups(state, "keep");
}
BENCHMARK(BM_Keep)->Threads(4)->Iterations(25000)->UseRealTime();

std::thread gSync;
void BM_KeepDuringStalledSync(benchmark::State& state) {
    if (state.thread_index() == 0 && !gSync.joinable()) {
        setUp();
        gEnv->cloud.backend.on("GET", "/v1/blocklist",
                               velmora::test::FakeBackend::Reply::json(200, R"({"blocklist": {"data": []}})").after(10000));
        gEnv->cloud.backend.clearRequests();
        gSync = std::thread([] { Blocklist::sync(); });
        gEnv->cloud.backend.waitForRequests(1);
    }
    runLookups(state, "keep during a stalled sync");
}
BENCHMARK(BM_KeepDuringStalledSync)->Threads(4)->Iterations(25000)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gSync.joinable()) gSync.join();
    gEnv.reset();
    return 0;
}
