// JSON: parse with typed access, path look-ups, text output and memory per
// node, beside nlohmann::json and simdjson's own DOM parse.
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "VelmoraKit/core/JSON.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define VELMORA_BENCH_HAVE_NLOHMANN 1
#endif

// Counts bytes handed out while `g_counting` is set.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_bytes{0};
std::atomic<std::size_t> g_allocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_bytes.fetch_add(size, std::memory_order_relaxed);
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using velmora::JSON;

namespace {

// A memory-search answer of about 1 MB: 50 results, each with metadata and
// about 50 transcript snippets.
const std::string& backendBody() {
    static const std::string body = [] {
        std::mt19937 rng(42);
        auto word = [&] {
            static const char* words[] = {"meeting", "budget", "roadmap", "launch", "customer", "review",
                                          "design",  "follow", "up",      "team",   "quarter",  "notes"};
            return std::string(words[rng() % 12]);
        };
        auto sentence = [&](int n) {
            std::string s;
            for (int i = 0; i < n; ++i) {
                if (i) s += ' ';
                s += word();
            }
            return s;
        };
        std::string out = R"({"query":"what did we decide about the launch","total":50,"took_ms":132,"results":[)";
        for (int r = 0; r < 50; ++r) {
            if (r) out += ',';
            out += R"({"id":"res_)" + std::to_string(100000 + r) + R"(8f3a2c1d","title":")" + sentence(6) +
                   R"(","score":)" + std::to_string(0.5 + r / 100.0) + R"(,"created_at":"2026-11-0)" +
                   std::to_string(r % 9 + 1) + R"(T10:00:00Z","source":{"app":"zoom","meeting_id":)" +
                   std::to_string(8800000000LL + r) + R"(,"participants":["ann","bob","cy"]},"tags":["a","b","c"],)" +
                   R"("snippets":[)";
            for (int s = 0; s < 52; ++s) {
                if (s) out += ',';
                out += R"({"text":")" + sentence(40) + R"(","start":)" + std::to_string(s * 1000) +
                       R"(,"end":)" + std::to_string(s * 1000 + 900) + R"(,"speaker":"speaker )" +
                       std::to_string(s % 4) + R"(","confidence":0.)" + std::to_string(80 + s % 19) +
                       R"(,"final":true})";
            }
            out += "]}";
        }
        out += "]}";
        return out;
    }();
    return body;
}

// The reads a client makes of every result.
struct Totals {
    std::size_t chars = 0;
    double score = 0;
    std::int64_t ends = 0;
};

void BM_Parse_Velmora(benchmark::State& state) {
    const std::string& body = backendBody();
    for (auto _ : state) {
        const JSON j = JSON::parse(body);
        Totals t;
        const JSON results = j["results"];
        for (std::size_t i = 0; i < results.elementCount(); ++i) {
            const JSON& r = results.elementsData()[i];
            t.chars += r["title"].stringView().size() + r["id"].stringView().size();
            t.score += r["score"].doubleValue();
            t.ends += r["source"]["meeting_id"].int64Value();
            const JSON snippets = r["snippets"];
            for (std::size_t s = 0; s < snippets.elementCount(); ++s) {
                const JSON& sn = snippets.elementsData()[s];
                t.chars += sn["text"].stringView().size();
                t.ends += sn["end"].intValue();
                t.score += sn["confidence"].doubleValue();
            }
        }
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Parse_Velmora)->Unit(benchmark::kMicrosecond);

void BM_Parse_SimdjsonDOM(benchmark::State& state) {
    const std::string& body = backendBody();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element j = parser.parse(body);
        Totals t;
        for (simdjson::dom::element r : j["results"].get_array()) {
            t.chars += std::string_view(r["title"]).size() + std::string_view(r["id"]).size();
            t.score += double(r["score"]);
            t.ends += int64_t(r["source"]["meeting_id"]);
            for (simdjson::dom::element sn : r["snippets"].get_array()) {
                t.chars += std::string_view(sn["text"]).size();
                t.ends += int64_t(sn["end"]);
                t.score += double(sn["confidence"]);
            }
        }
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Parse_SimdjsonDOM)->Unit(benchmark::kMicrosecond);

#ifdef VELMORA_BENCH_HAVE_NLOHMANN
void BM_Parse_Nlohmann(benchmark::State& state) {
    const std::string& body = backendBody();
    for (auto _ : state) {
        const nlohmann::json j = nlohmann::json::parse(body);
        Totals t;
        for (const auto& r : j["results"]) {
            t.chars += r["title"].get_ref<const std::string&>().size() + r["id"].get_ref<const std::string&>().size();
            t.score += r["score"].get<double>();
            t.ends += r["source"]["meeting_id"].get<std::int64_t>();
            for (const auto& sn : r["snippets"]) {
                t.chars += sn["text"].get_ref<const std::string&>().size();
                t.ends += sn["end"].get<std::int64_t>();
                t.score += sn["confidence"].get<double>();
            }
        }
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMicrosecond);
#endif

// 1e6 look-ups of three steps each: results -> n -> title.
void BM_PathLookup_Velmora_Chained(benchmark::State& state) {
    const JSON j = JSON::parse(backendBody());
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < 1000000; ++i) sum += j["results"][i % 50]["title"].stringView().size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PathLookup_Velmora_Chained)->Unit(benchmark::kMillisecond);

void BM_PathLookup_Velmora_Path(benchmark::State& state) {
    const JSON j = JSON::parse(backendBody());
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < 1000000; ++i) sum += j["results", i % 50, "title"].stringView().size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PathLookup_Velmora_Path)->Unit(benchmark::kMillisecond);

#ifdef VELMORA_BENCH_HAVE_NLOHMANN
void BM_PathLookup_Nlohmann(benchmark::State& state) {
    const nlohmann::json j = nlohmann::json::parse(backendBody());
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < 1000000; ++i) {
            sum += j["results"][static_cast<std::size_t>(i % 50)]["title"].get_ref<const std::string&>().size();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PathLookup_Nlohmann)->Unit(benchmark::kMillisecond);
#endif

void BM_Write_Velmora(benchmark::State& state) {
    const JSON j = JSON::parse(backendBody());
    const bool pretty = state.range(0) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = j.rawString(velmora::WritingOptions{.prettyPrinted = pretty});
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write_Velmora)->Arg(0)->Arg(1)->ArgName("pretty")->Unit(benchmark::kMicrosecond);

#ifdef VELMORA_BENCH_HAVE_NLOHMANN
void BM_Write_Nlohmann(benchmark::State& state) {
    const nlohmann::json j = nlohmann::json::parse(backendBody());
    const int indent = state.range(0) != 0 ? 2 : -1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = j.dump(indent);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write_Nlohmann)->Arg(0)->Arg(1)->ArgName("pretty")->Unit(benchmark::kMicrosecond);
#endif

std::size_t countNodes(const JSON& j) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < j.elementCount(); ++i) n += countNodes(j.elementsData()[i]);
    for (std::size_t i = 0; i < j.memberCount(); ++i) n += countNodes(j.memberValue(i));
    return n;
}

// Bytes the parsed tree asks of the allocator per value (malloc's own
// per-block overhead not included), beside sizeof of one node.
void BM_Memory_Velmora(benchmark::State& state) {
    const std::string& body = backendBody();
    (void)JSON::parse(body); // warm the shared parser
    std::size_t bytes = 0, allocations = 0, nodes = 0;
    for (auto _ : state) {
        g_bytes = 0;
        g_allocations = 0;
        g_counting = true;
        JSON j = JSON::parse(body);
        g_counting = false;
        bytes = g_bytes;
        allocations = g_allocations;
        nodes = countNodes(j);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["bytes_per_node"] = static_cast<double>(bytes) / static_cast<double>(nodes);
    state.counters["allocs_per_node"] = static_cast<double>(allocations) / static_cast<double>(nodes);
    state.counters["sizeof_node"] = sizeof(JSON);
}
BENCHMARK(BM_Memory_Velmora)->Iterations(3);

#ifdef VELMORA_BENCH_HAVE_NLOHMANN
std::size_t countNodes(const nlohmann::json& j) {
    std::size_t n = 1;
    if (j.is_structured()) {
        for (const auto& e : j) n += countNodes(e);
    }
    return n;
}

void BM_Memory_Nlohmann(benchmark::State& state) {
    const std::string& body = backendBody();
    std::size_t bytes = 0, allocations = 0, nodes = 0;
    for (auto _ : state) {
        g_bytes = 0;
        g_allocations = 0;
        g_counting = true;
        nlohmann::json j = nlohmann::json::parse(body);
        g_counting = false;
        bytes = g_bytes;
        allocations = g_allocations;
        nodes = countNodes(j);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["bytes_per_node"] = static_cast<double>(bytes) / static_cast<double>(nodes);
    state.counters["allocs_per_node"] = static_cast<double>(allocations) / static_cast<double>(nodes);
    state.counters["sizeof_node"] = sizeof(nlohmann::json);
}
BENCHMARK(BM_Memory_Nlohmann)->Iterations(3);
#endif

// Merging two dictionaries of 10,000 members, half of them shared.
void BM_Merge_Velmora(benchmark::State& state) {
    JSON a = JSON::makeDictionary({});
    JSON b = JSON::makeDictionary({});
    for (int i = 0; i < 10000; ++i) {
        a.set({"key" + std::to_string(i)}, i);
        b.set({"key" + std::to_string(i + 5000)}, JSON::makeArray({i}));
    }
    for (auto _ : state) {
        auto m = a.merged(b);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_Merge_Velmora)->Unit(benchmark::kMicrosecond);

} // namespace
