// Cold start of velmora to its first shown window, side by side with a
// minimal Qt Widgets program showing one window (bench/shell/minimal_window).
// Each run is a fresh process with a fresh profile on the `make run` desktop,
// against the fake backend of the local stack; the first window's expose is
// reported by a preloaded probe (bench/shell/first_window_probe), whatever
// view the program shows first.
//
//   bench_cold_start [runs]        # default 10 runs of each, interleaved
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ProbedStart.h"
#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

namespace fs = std::filesystem;
using velmora::bench::median;
using velmora::bench::Series;
using velmora::bench::timeToProbe;
using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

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
        const auto a = timeToProbe(sandbox.program(), {"--scenario", scenario.toStdString()}, sandbox.environment(), probe);
        const auto b = timeToProbe(minimal, {}, sandbox.environment(), probe);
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
