// The navigator over a large simulated tree: 30,000 elements, one of them with
// 400 children, every attribute read costing 50 microseconds. Reports the
// wall time of `find` (default bounds, 2 s time-out) and `toText`, how many
// reads happened after the deadline had passed, and the peak resident memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Zudevoz/accessibility/AccessibilityNavigator.h"

using namespace zudevoz;
using velmora::platform::AccessibilityElement;
using velmora::platform::AXValue;
using velmora::platform::sim::SimulatedAccessibility;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t pid = 700;
constexpr int treeSize = 30000;

// Counts the reads made after a deadline, in front of the simulated tree.
class CountingAccessibility final : public velmora::platform::Accessibility {
public:
    explicit CountingAccessibility(std::shared_ptr<SimulatedAccessibility> sim) : sim_(std::move(sim)) {}
    void arm(Clock::time_point deadline) {
        deadline_ = deadline;
        late_ = 0;
        reads_ = 0;
        lateElements_ = 0;
    }
    long late() const { return late_; }
    long reads() const { return reads_; }
    // Elements looked at after the deadline: each is tested for a secure field first.
    long lateElements() const { return lateElements_; }

    std::optional<AccessibilityElement> applicationElement(std::int32_t p) override { return sim_->applicationElement(p); }
    std::expected<AXValue, velmora::platform::AXError> attribute(const AccessibilityElement& e, std::string_view n) override {
        count();
        if (n == "AXSubrole" && Clock::now() > deadline_) ++lateElements_;
        return sim_->attribute(e, n);
    }
    std::expected<std::vector<std::string>, velmora::platform::AXError> attributeNames(const AccessibilityElement& e) override {
        count();
        return sim_->attributeNames(e);
    }
    std::expected<AXValue, velmora::platform::AXError> parameterizedAttribute(const AccessibilityElement& e, std::string_view n,
                                                                             const AXValue& p) override {
        count();
        return sim_->parameterizedAttribute(e, n, p);
    }
    velmora::platform::AXError setAttribute(const AccessibilityElement& e, std::string_view n, const AXValue& v) override {
        return sim_->setAttribute(e, n, v);
    }
    std::expected<std::int32_t, velmora::platform::AXError> processIdentifier(const AccessibilityElement& e) override {
        return sim_->processIdentifier(e);
    }
    std::expected<std::uint32_t, velmora::platform::AXError> windowNumber(const AccessibilityElement& e) override {
        return sim_->windowNumber(e);
    }
    std::string describe(const AccessibilityElement& e) override { return sim_->describe(e); }
    std::expected<std::shared_ptr<velmora::platform::AccessibilityObserver>, velmora::platform::AXError> createObserver(
        std::int32_t p, velmora::platform::AccessibilityObserver::Callback c) override {
        return sim_->createObserver(p, std::move(c));
    }

private:
    void count() {
        ++reads_;
        if (Clock::now() > deadline_) ++late_;
    }
    std::shared_ptr<SimulatedAccessibility> sim_;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::atomic<long> late_{0}, reads_{0}, lateElements_{0};
};

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

struct Tree {
    std::shared_ptr<SimulatedAccessibility> sim = SimulatedAccessibility::install();
    std::shared_ptr<CountingAccessibility> counting = std::make_shared<CountingAccessibility>(sim);
    AccessibilityElement window;

    Tree() {
        const auto app = sim->addApplication(pid);
        window = sim->addElement(app, {{"AXRole", "AXWindow"}, {"AXTitle", "Large document"}});
        int made = 1;
        // One list of 400 entries near the top, then a broad, shallow document.
        const auto list = sim->addElement(window, {{"AXRole", "AXList"}});
        ++made;
        for (int i = 0; i < 400; ++i, ++made) {
            sim->addElement(list, {{"AXRole", "AXStaticText"}, {"AXValue", "entry " + std::to_string(i)}});
        }
        std::vector<AccessibilityElement> level{window};
        while (made < treeSize) {
            std::vector<AccessibilityElement> next;
            for (const auto& parent : level) {
                for (int i = 0; i < 8 && made < treeSize; ++i, ++made) {
                    const bool text = made % 3 != 0;
                    next.push_back(sim->addElement(
                        parent, text ? velmora::platform::sim::SimulatedAccessibility::Attributes{{"AXRole", "AXStaticText"},
                                                                                                  {"AXValue", "paragraph " + std::to_string(made)}}
                                     : velmora::platform::sim::SimulatedAccessibility::Attributes{{"AXRole", "AXGroup"}}));
                }
                if (made >= treeSize) break;
            }
            level = std::move(next);
        }
        sim->setLatency(pid, std::chrono::microseconds(50));
        velmora::platform::Accessibility::install(counting);
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

void BM_NavigatorFindWithTimeout(benchmark::State& state) {
    auto& t = tree();
    AccessibilityNavigator navigator{AXElement(t.window)};
    long late = 0, found = 0, reads = 0;
    for (auto _ : state) {
        t.counting->arm(Clock::now() + std::chrono::seconds(2));
        auto result = navigator.find(StringSelectorDescriptor::role(AXRole::staticText), AccessibilityNavigator::Scope::descendants(),
                                     AccessibilityNavigator::MAX_TRAVERSAL_DEFAULT, AccessibilityNavigator::MAX_BREADTH_DEFAULT,
                                     AccessibilityNavigator::MAX_TRAVERSAL_DEFAULT, std::nullopt, 2.0);
        late = t.counting->late();
        reads = t.counting->reads();
        found = static_cast<long>(result.toArray().size());
    }
    state.counters["reads_past_timeout"] = static_cast<double>(late);
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["found"] = static_cast<double>(found);
    state.counters["peak_rss_kib"] = static_cast<double>(peakResidentKiB());
}
BENCHMARK(BM_NavigatorFindWithTimeout)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_NavigatorFindThenText(benchmark::State& state) {
    auto& t = tree();
    AccessibilityNavigator navigator{AXElement(t.window)};
    std::size_t length = 0;
    for (auto _ : state) {
        t.counting->arm(Clock::time_point::max());
        auto found = navigator.find(StringSelectorDescriptor::role(AXRole::staticText), AccessibilityNavigator::Scope::descendants(),
                                    AccessibilityNavigator::LIMIT_DEFAULT, AccessibilityNavigator::MAX_BREADTH_DEFAULT,
                                    AccessibilityNavigator::MAX_TRAVERSAL_DEFAULT, std::nullopt, 2.0);
        length = found.toText("\n", AccessibilityNavigator::TEXT_MAX_CHARS_DEFAULT).size();
    }
    state.counters["text_bytes"] = static_cast<double>(length);
    state.counters["peak_rss_kib"] = static_cast<double>(peakResidentKiB());
}
BENCHMARK(BM_NavigatorFindThenText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A list of 20,000 entries in which the entry at every multiple of 50 in the
// walk is a secure field (skipped), with a 0.1 s time-out: how many elements
// are looked at after the deadline, the most over 10 runs (goal: at most 50).
void BM_NavigatorTimeoutOverSkippedEntries(benchmark::State& state) {
    auto& t = tree();
    static const AccessibilityElement list = [&] {
        const auto app = t.sim->addApplication(pid + 1);
        const auto made = t.sim->addElement(app, {{"AXRole", "AXList"}});
        for (int i = 0; i < 20000; ++i) {
            // The list is the walk's first entry, so child i is entry i + 2.
            if ((i + 2) % AccessibilityNavigator::INTERVAL_BETWEEN_TIMEOUT_CHECK == 0) {
                t.sim->addElement(made, {{"AXRole", "AXTextField"}, {"AXSubrole", "AXSecureTextField"}});
            } else {
                t.sim->addElement(made, {{"AXRole", "AXStaticText"}, {"AXValue", "entry " + std::to_string(i)}});
            }
        }
        t.sim->setLatency(pid + 1, std::chrono::microseconds(50));
        return made;
    }();
    AccessibilityNavigator navigator{AXElement(list)};
    long worst = 0;
    for (auto _ : state) {
        t.counting->arm(Clock::now() + std::chrono::milliseconds(100));
        benchmark::DoNotOptimize(navigator.find(StringSelectorDescriptor::role(AXRole::staticText),
                                                AccessibilityNavigator::Scope::children(), 100000, 30000, 30000, std::nullopt, 0.1));
        worst = std::max(worst, t.counting->lateElements());
    }
    state.counters["max_elements_past_timeout"] = static_cast<double>(worst);
}
BENCHMARK(BM_NavigatorTimeoutOverSkippedEntries)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
