#include <gtest/gtest.h>

#include <thread>

#include "VelmoraKit/core/Telemetry.h"

using velmora::Telemetry;
using velmora::telemetry::Counters;
using velmora::telemetry::CounterTable;
using velmora::telemetry::CounterType;
using Counter = Telemetry::Counter;
using Agg = Telemetry::AggregationMethod;

namespace {
double at(const CounterTable& table, CounterType type, Counter counter, std::optional<std::string> tag) {
    const auto found = table.find({type, counter, std::move(tag)});
    return found == table.end() ? -1.0 : found->second;
}
} // namespace

TEST(TelemetryCounter, RawValuesRoundTrip) {
    EXPECT_EQ(velmora::telemetry::counterCount, 37u);
    for (std::size_t i = 0; i < velmora::telemetry::counterCount; ++i) {
        const auto counter = static_cast<Counter>(i);
        EXPECT_EQ(velmora::telemetry::fromRaw<Counter>(rawValue(counter)), counter) << i;
    }
    EXPECT_EQ(rawValue(Counter::dor_generated), "dor_generated");
    EXPECT_EQ(rawValue(Counter::accessibility_latency), "accessibility_latency");
    EXPECT_EQ(rawValue(Counter::updater_update_checked_and_valid_update_found),
              "updater_update_checked_and_valid_update_found");
    EXPECT_EQ(rawValue(Counter::zoom_meeting_off), "zoom_meeting_off");
    EXPECT_EQ(velmora::telemetry::fromRaw<Counter>("Warn"), std::nullopt);
    EXPECT_EQ(rawValue(Agg::avg), "avg");
    EXPECT_EQ(velmora::telemetry::fromRaw<Agg>("sum"), Agg::sum);
    EXPECT_EQ(velmora::telemetry::fromRaw<Agg>("max"), std::nullopt);
}

TEST(TelemetryCounters, SumAndAverageEntriesKeyedByTypeCounterAndTag) {
    Telemetry::bump(Counter::dor_latency, Agg::sum, "t", 2.0);
    Telemetry::bump(Counter::dor_latency, Agg::avg, "t", 3.0);
    Telemetry::bump(Counter::dor_latency, Agg::avg, "t", 5.0);
    Telemetry::bump(Counter::blob_uploaded, Agg::sum, std::nullopt, 1.0);
    Telemetry::bump(Counter::blob_uploaded, Agg::sum, "", 1.0);
    Telemetry::bump(Counter::blob_uploaded, Agg::sum, std::nullopt, 1.0);
    const auto table = Counters::shared().snapshot();
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(at(table, CounterType::sum, Counter::dor_latency, "t"), 2.0);
    EXPECT_EQ(at(table, CounterType::sum_for_avg, Counter::dor_latency, "t"), 8.0);
    EXPECT_EQ(at(table, CounterType::count, Counter::dor_latency, "t"), 2.0);
    // An absent tag and the empty tag are different entries.
    EXPECT_EQ(at(table, CounterType::sum, Counter::blob_uploaded, std::nullopt), 2.0);
    EXPECT_EQ(at(table, CounterType::sum, Counter::blob_uploaded, ""), 1.0);
}

TEST(TelemetryCounters, LatencyTracersAddOneObservationPerFinish) {
    const auto now = std::chrono::steady_clock::now();
    const Telemetry::LatencyCounterTracer a{now - std::chrono::milliseconds(500)};
    const Telemetry::LatencyCounterTracer b{now - std::chrono::milliseconds(1500)};
    a.finish(Counter::dor_latency, std::nullopt);
    b.finish(Counter::dor_latency, std::nullopt);
    const auto table = Counters::shared().snapshot();
    const double total = at(table, CounterType::sum_for_avg, Counter::dor_latency, std::nullopt);
    EXPECT_GE(total, 2.0);
    EXPECT_LT(total, 2.0 + 30.0); // generous for a loaded machine
    EXPECT_EQ(at(table, CounterType::count, Counter::dor_latency, std::nullopt), 2.0);

    const auto fresh = Telemetry::startLatencyAvgTrace();
    fresh.finish(Counter::spotlight_fetch_text_latency, "x");
    fresh.finish(Counter::spotlight_fetch_text_latency, "x");
    EXPECT_EQ(at(Counters::shared().snapshot(), CounterType::count, Counter::spotlight_fetch_text_latency, "x"), 2.0);
}

TEST(TelemetryCounters, TakeAllEmptiesAndGiveBackMerges) {
    Telemetry::bump(Counter::zoom_mic_on, Agg::sum, std::nullopt, 2.0);
    auto taken = Counters::shared().takeAll();
    EXPECT_TRUE(Counters::shared().snapshot().empty());
    Telemetry::bump(Counter::zoom_mic_on, Agg::sum, std::nullopt, 1.0);
    Counters::shared().giveBack(taken);
    EXPECT_EQ(at(Counters::shared().snapshot(), CounterType::sum, Counter::zoom_mic_on, std::nullopt), 3.0);
}

TEST(TelemetryCounters, StatsHookRunsAfterEveryAdditionButNotFromItself) {
    Telemetry::bump(Counter::warn, Agg::sum, std::nullopt, 1.0); // before a hook: nothing happens
    int calls = 0;
    Counters::shared().setStatsHook([&] {
        ++calls;
        // Publishing may itself count something; that must not ask again.
        Telemetry::bump(Counter::event_uploaded, Agg::sum, std::nullopt, 1.0);
    });
    Telemetry::bump(Counter::logstream_lines, Agg::sum, std::nullopt, 1.0);
    Telemetry::bump(Counter::dor_latency, Agg::avg, std::nullopt, 1.0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(at(Counters::shared().snapshot(), CounterType::sum, Counter::event_uploaded, std::nullopt), 2.0);
    Counters::shared().setStatsHook(nullptr);
    Telemetry::bump(Counter::logstream_lines, Agg::sum, std::nullopt, 1.0);
    EXPECT_EQ(calls, 2);
}

TEST(TelemetryCounters, ConcurrentBumpsAreNotLost) {
    constexpr int threads = 8;
    constexpr int perThread = 10000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                Telemetry::bump(Counter::zoom_ax_events, Agg::sum, std::nullopt, 1.0);
                Telemetry::bump(Counter::zoom_ax_events, Agg::avg, t % 2 ? "odd" : "even", 1.0);
            }
        });
    }
    for (auto& th : pool) th.join();
    const auto table = Counters::shared().snapshot();
    EXPECT_EQ(at(table, CounterType::sum, Counter::zoom_ax_events, std::nullopt), threads * perThread);
    EXPECT_EQ(at(table, CounterType::count, Counter::zoom_ax_events, "odd"), threads / 2 * perThread);
    EXPECT_EQ(at(table, CounterType::sum_for_avg, Counter::zoom_ax_events, "even"), threads / 2 * perThread);
}
