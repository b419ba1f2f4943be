// Shared entry point of the benchmarks: Google Benchmark's own, then the
// network stopped and the queues closed before the process's statics are
// destroyed. A benchmark's application object is never destroyed, so the
// network would not stop with it: an answer the client gave up on could
// still be on its way in Qt's network threads while Qt's globals went away.
#include <benchmark/benchmark.h>

#include "VelmoraKit/cloud/NetworkModule.h"
#include "VelmoraKit/core/DispatchQueue.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (velmora::cloud::NetworkModule* network = velmora::cloud::NetworkModule::loaded()) network->stop();
    velmora::DispatchQueue::closeForExit();
    return 0;
}
