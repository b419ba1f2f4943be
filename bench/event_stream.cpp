// Server-sent-event parsing of a recorded-style answer stream: 10 MB of events
// arriving in random chunk sizes, cut and read into events.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "VelmoraKit/cloud/EventSource.h"

using velmora::cloud::EventStreamParser;
using velmora::cloud::WebsocketsEvent;

namespace {

// Answer events as the backend streams them: a growing text in JSON data lines.
std::string recordedStream(std::size_t bytes) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> words(1, 24);
    const char* vocabulary[] = {"the ", "meeting ", "notes ", "said ", "we ", "should ", "ship ", "Friday; ", "\\\"quoted\\\" "};
    std::string out;
    int id = 0;
    while (out.size() < bytes) {
        std::string text;
        for (int i = words(rng); i > 0; --i) text += vocabulary[static_cast<std::size_t>(i) % std::size(vocabulary)];
        out += "id: " + std::to_string(++id) + "\n";
        out += "event: group_thread_response\n";
        out += "data: {\"thread_id\":\"t1\",\"delta\":\"" + text + "\",\"done\":false}\n\n";
        if (id % 50 == 0) out += ": keep-alive\n\n";
    }
    return out;
}

std::vector<std::size_t> randomChunks(std::size_t total, std::size_t maxChunk) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> size(1, maxChunk);
    std::vector<std::size_t> out;
    for (std::size_t at = 0; at < total;) {
        const std::size_t n = std::min(size(rng), total - at);
        out.push_back(n);
        at += n;
    }
    return out;
}

void feed(benchmark::State& state, const std::string& stream, const std::vector<std::size_t>& chunks) {
    std::size_t events = 0;
    for (auto _ : state) {
        EventStreamParser parser;
        std::size_t at = 0;
        for (std::size_t n : chunks) {
            parser.append(std::string_view(stream).substr(at, n), [&](std::string_view text) {
                if (!text.empty() && text.front() == ':') return;
                auto event = WebsocketsEvent::parse(text);
                benchmark::DoNotOptimize(event);
                ++events;
            });
            at += n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

} // namespace

static void BM_EventStream_RandomChunks(benchmark::State& state) {
    static const std::string stream = recordedStream(10 * 1024 * 1024);
    const auto chunks = randomChunks(stream.size(), static_cast<std::size_t>(state.range(0)));
    feed(state, stream, chunks);
}
// Chunks of 1..64 bytes (a slow trickle), 1..4096 (typical reads), 1..65536.
BENCHMARK(BM_EventStream_RandomChunks)->Arg(64)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// One 5 MB data line arriving in 1 KB pieces: the delimiter search must not
// rescan the buffer on every piece.
static void BM_EventStream_OneHugeEvent(benchmark::State& state) {
    static const std::string stream = "event: x\ndata: " + std::string(5 * 1024 * 1024, 'a') + "\n\n";
    std::vector<std::size_t> chunks(stream.size() / 1024, 1024);
    chunks.push_back(stream.size() % 1024);
    feed(state, stream, chunks);
}
BENCHMARK(BM_EventStream_OneHugeEvent)->Unit(benchmark::kMillisecond);
