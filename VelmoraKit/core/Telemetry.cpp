#include "VelmoraKit/core/Telemetry.h"

#include <array>

namespace velmora::telemetry {
namespace {

constexpr std::array<std::string_view, counterCount> counterNames = {
    "dor_generated",
    "dor_latency",
    "dor_ignored",
    "warn",
    "error",
    "fatal",
    "snapshot_blocked",
    "snapshot_created",
    "snapshot_uploaded",
    "blob_uploaded",
    "event_uploaded",
    "recording_uploaded",
    "recording_upload_failed",
    "mds_import_latency",
    "spotlight_fetch_text_latency",
    "updater_appcast_downloaded",
    "updater_update_checked_and_none_found",
    "updater_update_checked_and_valid_update_found",
    "updater_update_aborted_with_error",
    "updater_update_download_failed",
    "updater_update_downloaded",
    "updater_update_modal_displayed",
    "updater_update_was_skipped",
    "updater_update_alert_dismissed_permanently",
    "updater_will_install_update",
    "updater_update_scheduled",
    "updater_update_installed",
    "updater_display_release_notes",
    "accessibility_latency",
    "logstream_lines",
    "zoom_inits",
    "zoom_deinits",
    "zoom_ax_events",
    "zoom_mic_on",
    "zoom_mic_off",
    "zoom_meeting_on",
    "zoom_meeting_off",
};
static_assert(static_cast<std::size_t>(Counter::zoom_meeting_off) + 1 == counterCount);

// Set while this thread runs the stats hook, so that a counter added from
// inside it (a warning logged by the publisher) does not ask again.
thread_local bool inStatsHook = false;

} // namespace

std::string_view rawValue(Counter counter) {
    return counterNames[static_cast<std::size_t>(counter)];
}

template <> std::optional<Counter> fromRaw<Counter>(std::string_view raw) {
    for (std::size_t i = 0; i < counterNames.size(); ++i) {
        if (counterNames[i] == raw) return static_cast<Counter>(i);
    }
    return std::nullopt;
}

std::string_view rawValue(AggregationMethod method) {
    return method == AggregationMethod::sum ? "sum" : "avg";
}

template <> std::optional<AggregationMethod> fromRaw<AggregationMethod>(std::string_view raw) {
    if (raw == "sum") return AggregationMethod::sum;
    if (raw == "avg") return AggregationMethod::avg;
    return std::nullopt;
}

std::size_t CounterKeyHash::operator()(const CounterKey& key) const noexcept {
    std::size_t h = static_cast<std::size_t>(key.counter) * 4 + static_cast<std::size_t>(key.type);
    if (key.tag) h ^= std::hash<std::string>{}(*key.tag) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

Counters& Counters::shared() {
    // Never destroyed: queue workers count errors while the process ends.
    static Counters* instance = new Counters;
    return *instance;
}

void Counters::accumulate(Counter counter, AggregationMethod agg, std::optional<std::string_view> tag, double value) {
    auto key = [&](CounterType type) {
        return CounterKey{type, counter, tag ? std::optional<std::string>(std::string(*tag)) : std::nullopt};
    };
    std::lock_guard guard(lock_);
    if (agg == AggregationMethod::sum) {
        table_[key(CounterType::sum)] += value;
    } else {
        table_[key(CounterType::sum_for_avg)] += value;
        table_[key(CounterType::count)] += 1.0;
    }
    if (hook_ && !inStatsHook) {
        struct Reset {
            ~Reset() { inStatsHook = false; }
        } reset;
        inStatsHook = true;
        hook_();
    }
}

CounterTable Counters::takeAll() {
    std::lock_guard guard(lock_);
    CounterTable out;
    out.swap(table_);
    return out;
}

void Counters::giveBack(const CounterTable& amounts) {
    std::lock_guard guard(lock_);
    for (const auto& [key, value] : amounts) table_[key] += value;
}

CounterTable Counters::snapshot() const {
    std::lock_guard guard(lock_);
    return table_;
}

void Counters::setStatsHook(StatsHook hook) {
    std::lock_guard guard(lock_);
    hook_ = std::move(hook);
}

} // namespace velmora::telemetry

namespace velmora {

void Telemetry::bump(Counter counter, AggregationMethod agg, std::optional<std::string_view> tag, double value) {
    telemetry::Counters::shared().accumulate(counter, agg, tag, value);
}

Telemetry::LatencyCounterTracer Telemetry::startLatencyAvgTrace() {
    return LatencyCounterTracer{std::chrono::steady_clock::now()};
}

void Telemetry::LatencyCounterTracer::finish(Counter counter, std::optional<std::string_view> tag) const {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startTime;
    bump(counter, AggregationMethod::avg, tag, elapsed.count());
}

} // namespace velmora
