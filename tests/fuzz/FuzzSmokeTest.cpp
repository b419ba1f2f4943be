// A bounded mutation loop over every fuzz target: a few thousand inputs each
// in the suite; VELMORA_FUZZ_SECONDS runs each target that long instead
// (make fuzz, under the sanitizer build).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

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

    const char* seconds = std::getenv("VELMORA_FUZZ_SECONDS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 0);
    std::mt19937_64 random(0x5eed0000u + static_cast<unsigned>(std::hash<std::string>{}(c.name) & 0xffff));
    std::vector<std::string> pool = seeds;
    long runs = 0;
    for (;; ++runs) {
        if (seconds ? std::chrono::steady_clock::now() > deadline : runs >= 3000) break;
        // Mostly mutants of mutants, now and then a fresh start from a seed.
        std::string& base = pool[static_cast<std::size_t>(random() % pool.size())];
        std::string input = mutate(random() % 8 == 0 ? seeds[random() % seeds.size()] : base, seeds, random);
        c.target(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        if (pool.size() < 256) {
            pool.push_back(std::move(input));
        } else {
            pool[static_cast<std::size_t>(random() % pool.size())] = std::move(input);
        }
    }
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
