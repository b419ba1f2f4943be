// Costs of the concurrency primitives that every service leans on.
#include <benchmark/benchmark.h>

#include <atomic>
#include <latch>
#include <string>

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Future.h"
#include "VelmoraKit/core/Subject.h"

using velmora::Cancellable;
using velmora::DispatchQueue;
using velmora::PassthroughSubject;
using velmora::Promise;

static void SerialAsyncThroughput(benchmark::State& state) {
    DispatchQueue queue("bench.serial");
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::latch done(1);
        for (int i = 0; i < batch - 1; ++i) queue.async([] {});
        queue.async([&] { done.count_down(); });
        done.wait();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(SerialAsyncThroughput)->Arg(1000);

static void SyncRoundTrip(benchmark::State& state) {
    DispatchQueue queue("bench.sync");
    int value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(queue.sync([&] { return ++value; }));
}
BENCHMARK(SyncRoundTrip);

static void SubjectSendToSynchronousSubscribers(benchmark::State& state) {
    PassthroughSubject<std::string> subject;
    std::vector<Cancellable> subscriptions;
    std::size_t total = 0;
    for (int i = 0; i < state.range(0); ++i) {
        subject.sink([&](const std::string& s) { total += s.size(); }).store(subscriptions);
    }
    const std::string value = "com.example.app";
    for (auto _ : state) subject.send(value);
    benchmark::DoNotOptimize(total);
}
BENCHMARK(SubjectSendToSynchronousSubscribers)->Arg(1)->Arg(16);

static void PromiseCompleteWithCallback(benchmark::State& state) {
    int sum = 0;
    for (auto _ : state) {
        Promise<int, std::string> promise;
        promise.future().onComplete([&](const std::expected<int, std::string>& r) { sum += *r; });
        promise.succeed(1);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(PromiseCompleteWithCallback);
