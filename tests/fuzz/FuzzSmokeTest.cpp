// A bounded mutation loop over every fuzz target: a few thousand inputs each
// in the suite; VELMORA_FUZZ_SECONDS runs each target that long instead
// (make fuzz, under the sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/FuzzTargets.h"

using namespace velmora::fuzz;

namespace {

// One random change of the kinds that find parser faults: bit flips, bytes
// set to delimiters and extremes, insertions, deletions, repeats, splices.
// Inputs are kept to 64 KiB: a larger seed is mutated from its start, and
// only that much of it is ever copied (copying a seed of megabytes for every
// input slowed a target a hundredfold under the sanitizers).
constexpr std::size_t maxInput = 1 << 16;

std::string mutate(std::string_view from, const std::vector<std::string>& seeds, std::mt19937_64& random) {
    std::string s(from.substr(0, maxInput));
    static const std::string interesting = std::string("\0\x7f\x80\xff\"\\[]{}:,.-+eE0123456789\r\n&*!%#|>", 36);
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
        switch (random() % 8) {
        case 0:
            if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (random() % 8));
            break;
        case 1:
            if (!s.empty()) s[pick(s.size())] = interesting[pick(interesting.size())];
            break;
        case 2: s.insert(pick(s.size() + 1), 1, interesting[pick(interesting.size())]); break;
        case 3:
            if (!s.empty()) s.erase(pick(s.size()), 1 + pick(8));
            break;
        case 4:
            if (!s.empty()) {
                const std::size_t at = pick(s.size());
                const std::string piece = s.substr(at, 1 + pick(16));
                s.insert(pick(s.size() + 1), piece);
            }
            break;
        case 5: {
            const std::string& other = seeds[pick(seeds.size())];
            s = s.substr(0, pick(s.size() + 1)) + other.substr(pick(other.size() + 1), maxInput);
            break;
        }
        case 6: s.resize(pick(s.size() + 1)); break;
        default:
            if (!s.empty()) s[pick(s.size())] = static_cast<char>(random());
            break;
        }
        if (s.size() > maxInput) s.resize(maxInput);
    }
    return s;
}

// The input being tried in a timed run, written out by the abort that ends the
// process (a broken property, or a sanitizer report with abort_on_error) to
// VELMORA_FUZZ_CRASH_DIR (or the working folder) as fuzz-crash-<target>, so a
// find can be replayed and kept among the seeds.
const char* volatile triedData = nullptr;
volatile std::size_t triedSize = 0;
char crashPath[4096];

void writeTriedInput(int) {
    if (triedData) {
        const int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            for (std::size_t at = 0; at < triedSize;) {
                const ssize_t n = ::write(fd, triedData + at, triedSize - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
    }
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

void keepTriedInputs(const char* name) {
    const char* dir = std::getenv("VELMORA_FUZZ_CRASH_DIR");
    std::snprintf(crashPath, sizeof crashPath, "%s/fuzz-crash-%s", dir && *dir ? dir : ".", name);
    std::signal(SIGABRT, writeTriedInput);
}

// Inputs a timed run once failed on, kept in fuzz/corpus/<target>/ and tried
// first by every run.
std::vector<std::string> keptInputs(const char* name) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(VELMORA_FUZZ_CORPUS_DIR) / name, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

struct Case {
    const char* name;
    Target target;
};

// Test names show the target, not the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FuzzTest : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzTest, SurvivesMutatedInputs) {
    const Case& c = GetParam();
    const auto seeds = velmora::fuzz::seeds(c.target);
    for (const auto& s : seeds) c.target(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    for (const auto& s : keptInputs(c.name)) {
        SCOPED_TRACE(c.name);
        c.target(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }

    const char* seconds = std::getenv("VELMORA_FUZZ_SECONDS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 0);
    if (seconds) keepTriedInputs(c.name);
    // VELMORA_FUZZ_SEED starts a timed run elsewhere than the last one did.
    const char* seed = std::getenv("VELMORA_FUZZ_SEED");
    std::mt19937_64 random(0x5eed0000u + static_cast<unsigned>(std::hash<std::string>{}(c.name) & 0xffff) +
                           (seed ? std::strtoull(seed, nullptr, 10) << 16 : 0));
    std::vector<std::string> pool = seeds;
    long runs = 0;
    for (;; ++runs) {
        if (seconds ? std::chrono::steady_clock::now() > deadline : runs >= 3000) break;
        // Mostly mutants of mutants, now and then a fresh start from a seed.
        std::string& base = pool[static_cast<std::size_t>(random() % pool.size())];
        std::string input = mutate(random() % 8 == 0 ? seeds[random() % seeds.size()] : base, seeds, random);
        triedData = input.data();
        triedSize = input.size();
        c.target(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        if (pool.size() < 256) {
            pool.push_back(std::move(input));
        } else {
            pool[static_cast<std::size_t>(random() % pool.size())] = std::move(input);
        }
    }
    triedData = nullptr;
    if (seconds) std::fprintf(stderr, "%s: %ld inputs\n", c.name, runs);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzTest,
                         ::testing::Values(Case{"jsonValue", jsonValue}, Case{"propertyList", propertyList},
                                           Case{"eventStream", eventStream}, Case{"configuration", configuration},
                                           Case{"scenario", scenario}, Case{"typedStream", typedStream},
                                           Case{"answerMarkdown", answerMarkdown}, Case{"threadDetails", threadDetails},
                                           Case{"memoryPage", memoryPage}, Case{"meetingRecord", meetingRecord},
                                           Case{"recordingJournal", recordingJournal}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
