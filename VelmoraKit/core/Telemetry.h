#pragma once
// Usage counters: sums and averages of things that happen too often to be
// sent one by one (log warnings, uploads, latencies).
//
//   Telemetry::bump(Telemetry::Counter::logstream_lines, Telemetry::AggregationMethod::sum, std::nullopt, 1.0);
//   auto trace = Telemetry::startLatencyAvgTrace();
//   ...
//   trace.finish(Telemetry::Counter::dor_latency, std::nullopt);
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::telemetry {

enum class Counter : int {
    dor_generated,
    dor_latency,
    dor_ignored,
    warn,
    error,
    fatal,
    snapshot_blocked,
    snapshot_created,
    snapshot_uploaded,
    blob_uploaded,
    event_uploaded,
    recording_uploaded,
    recording_upload_failed,
    mds_import_latency,
    spotlight_fetch_text_latency,
    updater_appcast_downloaded,
    updater_update_checked_and_none_found,
    updater_update_checked_and_valid_update_found,
    updater_update_aborted_with_error,
    updater_update_download_failed,
    updater_update_downloaded,
    updater_update_modal_displayed,
    updater_update_was_skipped,
    updater_update_alert_dismissed_permanently,
    updater_will_install_update,
    updater_update_scheduled,
    updater_update_installed,
    updater_display_release_notes,
    accessibility_latency,
    logstream_lines,
    zoom_inits,
    zoom_deinits,
    zoom_ax_events,
    zoom_mic_on,
    zoom_mic_off,
    zoom_meeting_on,
    zoom_meeting_off,
};
inline constexpr std::size_t counterCount = 37;

enum class AggregationMethod { sum, avg };

std::string_view rawValue(Counter counter);
std::string_view rawValue(AggregationMethod method);
// The value whose raw text this is, or absent.
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<Counter> fromRaw<Counter>(std::string_view raw);
template <> std::optional<AggregationMethod> fromRaw<AggregationMethod>(std::string_view raw);

// An `avg` addition lives under two types at once: the total and the number of values.
enum class CounterType { sum, sum_for_avg, count };

struct CounterKey {
    CounterType type;
    Counter counter;
    std::optional<std::string> tag; // absent differs from every text, "" included

    bool operator==(const CounterKey&) const = default;
};

struct CounterKeyHash {
    std::size_t operator()(const CounterKey& key) const noexcept;
};

using CounterTable = std::unordered_map<CounterKey, double, CounterKeyHash>;

// The counter table. A leaf: it never reads the configuration, never logs and
// never creates another singleton, so the log can feed it while anything else
// (configuration, telemetry service) is still being set up.
class Counters {
public:
    static Counters& shared();

    void accumulate(Counter counter, AggregationMethod agg, std::optional<std::string_view> tag, double value);

    // Empties the table and hands over what it held.
    CounterTable takeAll();
    // Adds amounts back, e.g. after a failed upload of what takeAll() gave.
    void giveBack(const CounterTable& amounts);
    CounterTable snapshot() const;

    // Runs after every addition, under the table's lock, to decide whether
    // statistics are due (and to start publishing them elsewhere). Without a
    // hook nothing happens. An addition made from inside the hook on the same
    // thread does not call it again.
    using StatsHook = std::function<void()>;
    void setStatsHook(StatsHook hook);

    Counters(const Counters&) = delete;
    Counters& operator=(const Counters&) = delete;

private:
    Counters() = default;

    mutable std::recursive_mutex lock_;
    CounterTable table_;
    StatsHook hook_;
};

} // namespace velmora::telemetry

namespace velmora {

class Telemetry {
public:
    using Counter = telemetry::Counter;
    using AggregationMethod = telemetry::AggregationMethod;
    using CounterType = telemetry::CounterType;
    using CounterKey = telemetry::CounterKey;
    using CounterTable = telemetry::CounterTable;

    struct LatencyCounterTracer {
        std::chrono::steady_clock::time_point startTime;
        // Adds the seconds since startTime as one `avg` observation; may be called more than once.
        void finish(Counter counter, std::optional<std::string_view> tag) const;
    };

    static void bump(Counter counter, AggregationMethod agg, std::optional<std::string_view> tag, double value);
    static LatencyCounterTracer startLatencyAvgTrace();

    // ---- usage events (the service) ----------------------------------------
    using Command = telemetry::Command;
    using Category = telemetry::Category;
    using MDKeys = telemetry::MDKeys;
    using MDValues = telemetry::MDValues;
    using Properties = std::map<std::string, JSON>;
    using Clock = std::chrono::system_clock;

    struct Event {
        Command command;
        Properties data; // the caller's metadata, keyed by MDKeys raw values
    };

    // The one service, made on first use; it installs the statistics decision.
    static Telemetry& shared();

    // Records one usage event: to the analytics client, the upload buffer and
    // eventsPublisher. From any thread; no network work on the caller's.
    static void record(Command command, const std::map<MDKeys, JSON>& data = {});
    static void recordV2(Command command, const std::map<MDKeys, MDValues>& data);
    static void setIdentity(const std::string& userId, std::optional<std::string> name, std::optional<std::string> email);
    // Flushes events and statistics; returns within about 2 seconds. Never on the telemetry queue.
    static void prepareForShutdown();
    // Every recorded event as recorded, delivered on the recording thread.
    static PassthroughSubject<Event>& eventsPublisher();
    // {"command": raw value, "data": data + "category" + "captured_at" (now, UTC)}.
    static JSON eventMap(Command command, const Properties& data);

    Atomic<Clock::time_point> lastCommandAt{Clock::time_point::min()};
    Clock::time_point appStartTime() const { return appStartTime_; }

    void track(Command command, const Properties& properties);
    bool shouldFlushEvents();
    void flushEvents(bool force);
    void flushAndWait();
    bool shouldPublishStats();
    void publishStats(bool force);
    void applyIdentity(const std::string& userId, std::optional<std::string> name, std::optional<std::string> email);

    // The upload buffer keeps at most this many events; older ones are dropped.
    static constexpr std::size_t maxBufferedEvents = 5000;
    std::size_t bufferedEvents() const;
    std::uint64_t droppedEvents() const { return droppedEvents_.load(); }

    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    struct Impl;

private:
    Telemetry();
    void enqueue(std::vector<Event> events, bool atEnd);

    Clock::time_point appStartTime_;
    Atomic<Clock::time_point> statsLastFlushAttempt{Clock::time_point::min()};
    Atomic<Clock::time_point> statsLastFlushSuccess{Clock::time_point::min()};
    Atomic<Clock::time_point> eventsLastFlushed{Clock::time_point::min()};
    mutable std::recursive_mutex eventsLock_;
    std::deque<Event> events_;
    std::atomic<std::uint64_t> droppedEvents_{0};
    Impl* impl_;
};

} // namespace velmora
