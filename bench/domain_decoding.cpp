// Decoding the backend's meeting JSON into the domain model: a page of 200
// meetings and a two-hour transcript of 5,000 messages, each beside a plain
// simdjson parse of the same bytes ("ratio" = decode time / plain parse time;
// "cpu_ratio" = the same in thread CPU time, the fewest of 50 runs each, the
// steadier figure when other processes load the machine).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include <time.h>

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/core/JSONDocument.h"
#include "VelmoraKit/domain/MeetingsRepository.h"
#include "VelmoraKit/domain/Transcription.h"

using namespace velmora;

namespace {

std::string meetingsPage(int count) {
    std::string out = R"({"transcripts":[)";
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        const std::string id = "meeting-" + std::to_string(i);
        out += R"({"id":")" + id + R"(","title":"Weekly planning )" + std::to_string(i) +
               R"(","state":"summarized","started_at":"2024-03-01T10:00:00.000+0000","ended_at":"2024-03-01T11:00:00.000+0000",)"
               R"("platform":"zoom","audio_id":"a-)" + id + R"(","notes_id":"n-)" + id + R"(","source_id":"s-)" + id +
               R"(","summary_id":"su-)" + id + R"(","calendar_event_id":"c-)" + id + R"(","attendees":[)";
        for (int a = 0; a < 30; ++a) {
            if (a) out += ',';
            const std::string n = std::to_string(a);
            out += R"({"id":"u)" + n + R"(","email":"person)" + n + R"(@example.com","name":"Person )" + n +
                   R"(","picture_url":"https://img.example.com/)" + n + R"(.png","linkedin_url":"https://www.linkedin.com/in/p)" + n + R"("})";
        }
        out += R"(],"user_speakers":{"A":"Ann","B":"Bob"},"system_speakers":{"C":"Cleo"}})";
    }
    out += "]}";
    return out;
}

std::string transcript(int messages) {
    std::string out = R"({"messages":[)";
    for (int i = 0; i < messages; ++i) {
        if (i) out += ',';
        // 5,000 utterances of about 1.4 s over two hours.
        const int ms = i * 1440;
        char start[40];
        char end[40];
        std::snprintf(start, sizeof start, "2024-03-01T%02d:%02d:%02d.%03d+0000", 10 + ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        const int me = ms + 1400;
        std::snprintf(end, sizeof end, "2024-03-01T%02d:%02d:%02d.%03d+0000", 10 + me / 3600000, me / 60000 % 60,
                      me / 1000 % 60, me % 1000);
        out += R"({"duration":{"start":")" + std::string(start) + R"(","end":")" + end + R"("},"from":{"name":"Speaker )" +
               std::string(1, static_cast<char>('A' + i % 4)) +
               R"("},"payload":{"content":"I think we should move the launch to next week so that the team has time to finish the review."}})";
    }
    out += "]}";
    return out;
}

const std::string& pageBytes() {
    static const std::string bytes = meetingsPage(200);
    return bytes;
}
const std::string& transcriptBytes() {
    static const std::string bytes = transcript(5000);
    return bytes;
}

// The measured bodies, kept out of line so that a profiler can count each one
// alone (valgrind --tool=callgrind --toggle-collect=<name>).
[[gnu::noinline]] std::size_t plainParseOnce(simdjson::dom::parser& parser, const simdjson::padded_string& padded) {
    auto doc = parser.parse(padded);
    benchmark::DoNotOptimize(doc);
    return doc.error() ? 0 : 1;
}
[[gnu::noinline]] std::size_t decodeMeetingsPage(const std::string& bytes) {
    auto meetings = MeetingsRepository::meetingsOf(JSON::parse(bytes));
    benchmark::DoNotOptimize(meetings);
    return meetings.size();
}
[[gnu::noinline]] std::size_t decodeTranscript(const std::string& bytes) {
    auto t = decode<Transcription>(JSON::parse(bytes));
    benchmark::DoNotOptimize(t);
    return t ? t->messages.size() : 0;
}
// The answer's body as the network hands it over: QIODevice::readAll leaves
// room for a further chunk after the bytes (about 1 MB after a 1.1 MB body
// from a local server), which the reader takes for the parser's padding.
const QByteArray& bodyOf(const std::string& bytes) {
    static std::map<const std::string*, QByteArray> bodies;
    auto& body = bodies[&bytes];
    if (body.isEmpty()) {
        body = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        body.reserve(body.size() + 16 * 1024);
    }
    return body;
}
[[gnu::noinline]] std::size_t decodeMeetingsPageFromText(const std::string& bytes) {
    auto meetings = MeetingsRepository::meetingsOfBody(bodyOf(bytes));
    benchmark::DoNotOptimize(meetings);
    return meetings ? meetings->size() : 0;
}
[[gnu::noinline]] std::size_t decodeTranscriptFromText(const std::string& bytes) {
    auto t = Transcription::fromBody(bodyOf(bytes));
    benchmark::DoNotOptimize(t);
    return t ? t->messages.size() : 0;
}

// The parse of a text without room after it, with no record read: simdjson's
// share, its copy into a padded buffer included.
[[gnu::noinline]] std::size_t documentOnly(const std::string& bytes) {
    auto read = JSONDocument::read(bytes, [](const JSONDocumentNode& root) { return root.isObject() ? 1u : 0u; });
    return read ? *read : 0;
}

// CPU time of this thread in nanoseconds. Time off the CPU does not count, so
// the figure holds better than wall time when other processes load the machine.
double threadCpuNanoseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The fewest CPU nanoseconds of `rounds` calls of `a` and of `b`, the calls
// taken in turn so that both meet the same load: the least disturbed of each.
template <class A, class B> std::pair<double, double> fewestCpuNanoseconds(int rounds, A&& a, B&& b) {
    double bestA = std::numeric_limits<double>::max();
    double bestB = bestA;
    for (int i = 0; i < rounds; ++i) {
        double before = threadCpuNanoseconds();
        a();
        bestA = std::min(bestA, threadCpuNanoseconds() - before);
        before = threadCpuNanoseconds();
        b();
        bestB = std::min(bestB, threadCpuNanoseconds() - before);
    }
    return {bestA, bestB};
}

double plainParseSeconds(const std::string& bytes) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(bytes);
    auto doc = parser.parse(padded); // warm the parser's buffers
    benchmark::DoNotOptimize(doc);
    const int rounds = 20;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) plainParseOnce(parser, padded);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

void plainParse(benchmark::State& state, const std::string& bytes) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(bytes);
    for (auto _ : state) plainParseOnce(parser, padded);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_PlainParse_MeetingsPage(benchmark::State& state) { plainParse(state, pageBytes()); }
void BM_PlainParse_Transcript(benchmark::State& state) { plainParse(state, transcriptBytes()); }

void decodeWithRatio(benchmark::State& state, const std::string& bytes, std::size_t (*decodeOnce)(const std::string&),
                     const char* counted) {
    const double plain = plainParseSeconds(bytes);
    std::size_t count = 0;
    for (auto _ : state) count = decodeOnce(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters[counted] = static_cast<double>(count);
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(bytes);
    plainParseOnce(parser, padded);
    const auto [plainCpu, decodeCpu] =
        fewestCpuNanoseconds(50, [&] { plainParseOnce(parser, padded); }, [&] { decodeOnce(bytes); });
    state.counters["plain_parse_cpu_us"] = plainCpu / 1e3;
    state.counters["decode_cpu_us"] = decodeCpu / 1e3;
    state.counters["cpu_ratio"] = decodeCpu / plainCpu;
    state.counters["plain_parse_us"] = plain * 1e6;
    state.counters["ratio"] = benchmark::Counter(plain * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Through a parsed `JSON` value, as callers holding one decode (the records'
// JSON decoders).
void BM_Decode_MeetingsPage(benchmark::State& state) { decodeWithRatio(state, pageBytes(), decodeMeetingsPage, "meetings"); }
void BM_Decode_Transcript(benchmark::State& state) {
    decodeWithRatio(state, transcriptBytes(), decodeTranscript, "messages");
}
// Straight from the answer's body, as the meetings repository reads its pages.
void BM_DecodeFromText_MeetingsPage(benchmark::State& state) {
    decodeWithRatio(state, pageBytes(), decodeMeetingsPageFromText, "meetings");
}
void BM_DecodeFromText_Transcript(benchmark::State& state) {
    decodeWithRatio(state, transcriptBytes(), decodeTranscriptFromText, "messages");
}

void BM_DocumentOnly_MeetingsPage(benchmark::State& state) { decodeWithRatio(state, pageBytes(), documentOnly, "roots"); }
void BM_DocumentOnly_Transcript(benchmark::State& state) { decodeWithRatio(state, transcriptBytes(), documentOnly, "roots"); }

} // namespace

BENCHMARK(BM_PlainParse_MeetingsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode_MeetingsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainParse_Transcript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode_Transcript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFromText_MeetingsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeFromText_Transcript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentOnly_MeetingsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentOnly_Transcript)->Unit(benchmark::kMicrosecond);

namespace {
void BM_ValueParse_MeetingsPage(benchmark::State& state) {
    for (auto _ : state) {
        auto json = JSON::parse(pageBytes());
        benchmark::DoNotOptimize(json);
    }
}
void BM_ValueParse_Transcript(benchmark::State& state) {
    for (auto _ : state) {
        auto json = JSON::parse(transcriptBytes());
        benchmark::DoNotOptimize(json);
    }
}
} // namespace
BENCHMARK(BM_ValueParse_MeetingsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValueParse_Transcript)->Unit(benchmark::kMicrosecond);

namespace {
// The domain's own share: from the already parsed value to the model.
void BM_ModelFromValue_MeetingsPage(benchmark::State& state) {
    const JSON json = JSON::parse(pageBytes());
    for (auto _ : state) {
        auto meetings = MeetingsRepository::meetingsOf(json);
        benchmark::DoNotOptimize(meetings);
    }
}
void BM_ModelFromValue_Transcript(benchmark::State& state) {
    const JSON json = JSON::parse(transcriptBytes());
    for (auto _ : state) {
        auto t = decode<Transcription>(json);
        benchmark::DoNotOptimize(t);
    }
}
} // namespace
BENCHMARK(BM_ModelFromValue_MeetingsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelFromValue_Transcript)->Unit(benchmark::kMicrosecond);
