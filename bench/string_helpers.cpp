// Address checks on adversarial inputs: a backtracking matcher explodes on
// long runs of local-part characters followed by a refusal.
#include <string>

#include <benchmark/benchmark.h>

#include "VelmoraKit/core/StringHelpers.h"

static void BM_isValidEmail_adversarial(benchmark::State& state) {
    // Refused only at the very end, so every character is looked at.
    const std::string text = std::string(static_cast<std::size_t>(state.range(0)), 'a') + "@b.c";
    for (auto _ : state) benchmark::DoNotOptimize(velmora::isValidEmail(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_isValidEmail_adversarial)->Arg(40)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

static void BM_isValidEmail_dottedRun(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < state.range(0) / 2; ++i) text += "a.";
    text += "@b.com";
    for (auto _ : state) benchmark::DoNotOptimize(velmora::isValidEmail(text));
}
BENCHMARK(BM_isValidEmail_dottedRun)->Arg(40)->Arg(10000);

static void BM_isValidEmail_typical(benchmark::State& state) {
    const std::string text = "first.last+tag@mail.example.com";
    for (auto _ : state) benchmark::DoNotOptimize(velmora::isValidEmail(text));
}
BENCHMARK(BM_isValidEmail_typical);
