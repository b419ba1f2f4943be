// removeDuplicates on large lists: the helper (hashing) beside the plain
// keep-if-not-yet-in-result walk it replaces.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "VelmoraKit/core/CollectionHelpers.h"

namespace {

std::vector<int> numbers(std::size_t n) {
    std::mt19937 rng(7);
    std::vector<int> v(n);
    for (auto& x : v) x = static_cast<int>(rng() % (n / 2 + 1)); // about half repeat
    return v;
}

std::vector<std::string> texts(std::size_t n) {
    std::vector<std::string> v;
    v.reserve(n);
    for (int x : numbers(n)) v.push_back("bundle.identifier." + std::to_string(x));
    return v;
}

template <class T> std::vector<T> quadratic(const std::vector<T>& list) {
    std::vector<T> out;
    for (const T& e : list) {
        if (velmora::excludes(out, e)) out.push_back(e);
    }
    return out;
}

void BM_RemoveDuplicates_Int(benchmark::State& state) {
    const auto list = numbers(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velmora::removeDuplicates(list));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemoveDuplicates_Int)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RemoveDuplicates_String(benchmark::State& state) {
    const auto list = texts(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velmora::removeDuplicates(list));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemoveDuplicates_String)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RemoveDuplicates_QuadraticReference_Int(benchmark::State& state) {
    const auto list = numbers(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quadratic(list));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemoveDuplicates_QuadraticReference_Int)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Subtracting_Int(benchmark::State& state) {
    const auto list = numbers(static_cast<std::size_t>(state.range(0)));
    const std::vector<int> other(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() / 4));
    for (auto _ : state) benchmark::DoNotOptimize(velmora::subtracting(list, other));
}
BENCHMARK(BM_Subtracting_Int)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
