// The usage-event service behind Telemetry: recording, the upload buffer,
// statistics and the analytics client.
#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <condition_variable>

#include "VelmoraKit/cloud/AnalyticsClient.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/cloud/Network.h"
#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/System.h"

namespace velmora {

namespace {

constexpr FileId logFile{"VelmoraKit/Telemetry"};
constexpr double shutdownWait = 2.0;

// Set once the service is complete; the statistics hook and the log read it
// without creating anything.
std::atomic<Telemetry*> liveTelemetry{nullptr};

double secondsBetween(Telemetry::Clock::time_point a, Telemetry::Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A refusal that will not change by sending the same thing again.
bool permanent(const Cloud::CloudError& error) {
    const auto* http = error.get<Cloud::CloudError::HttpError>();
    return http && http->status >= 400 && http->status <= 499 && http->status != 408 && http->status != 429;
}

std::string capturedAt() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " +0000";
}

} // namespace

struct Telemetry::Impl {
    DispatchQueue dQ{"Telemetry"};
    std::atomic<bool> stopping{false};
    std::unique_ptr<AnalyticsClient> analyticsClient;
};

Telemetry::Telemetry() : appStartTime_(Clock::now()), impl_(new Impl) {
    const YamlNode mixpanel = Config::lookup("mixpanel");
    const auto token = mixpanel["token"].text();
    if (!token || token->empty()) {
        Log::error("mixpanelConfigMissing", "missing mixpanel token in config", logFile);
    } else {
        std::optional<QUrl> api;
        if (auto text = mixpanel["api"].text()) api = QUrl(QString::fromStdString(*text));
        impl_->analyticsClient = std::make_unique<AnalyticsClient>(*token, 60.0, api);
        // The device id is read from the keychain, which may wait on the desktop's
        // secret store: never on the caller's thread, the GUI's at start-up, and
        // after the main window's first content, whose stored session is read
        // from the same store meanwhile. Events recorded before it get it then.
        AfterFirstContent::run(impl_->dQ, [client = impl_->analyticsClient.get()] { client->setAnonymousId(System::deviceId()); });
    }
}

Telemetry& Telemetry::shared() {
    // Never destroyed: events may still be recorded while the process ends.
    static Telemetry* instance = [] {
        auto* t = new Telemetry;
        liveTelemetry = t;
        // While the application ends: no more uploads, and the one under way
        // (failed by the stopped network) finishes before the globals go.
        cloud::Network::shared().addShutdownHook([t] {
            t->impl_->stopping = true;
            t->impl_->dQ.sync([] {});
        });
        // Decided after every counter addition, under the counters' lock.
        telemetry::Counters::shared().setStatsHook([] {
            Telemetry* live = liveTelemetry.load();
            if (live && live->shouldPublishStats()) live->impl_->dQ.async([live] { live->publishStats(false); });
        });
        return t;
    }();
    return *instance;
}

PassthroughSubject<Telemetry::Event>& Telemetry::eventsPublisher() {
    static auto* subject = new PassthroughSubject<Event>;
    return *subject;
}

JSON Telemetry::eventMap(Command command, const Properties& data) {
    JSON::Dictionary d(data.begin(), data.end());
    d["category"] = JSON(telemetry::rawValue(telemetry::category(command)));
    d["captured_at"] = JSON(capturedAt());
    return JSON::makeDictionary({{"command", JSON(telemetry::rawValue(command))}, {"data", JSON(d)}});
}

void Telemetry::record(Command command, const std::map<MDKeys, JSON>& data) {
    Properties properties;
    for (const auto& [key, value] : data) properties[std::string(telemetry::rawValue(key))] = value;
    shared().track(command, properties);
}

void Telemetry::recordV2(Command command, const std::map<MDKeys, MDValues>& data) {
    Properties properties;
    for (const auto& [key, value] : data) properties[std::string(telemetry::rawValue(key))] = JSON(telemetry::rawValue(value));
    shared().track(command, properties);
}

void Telemetry::setIdentity(const std::string& userId, std::optional<std::string> name, std::optional<std::string> email) {
    shared().applyIdentity(userId, std::move(name), std::move(email));
}

void Telemetry::prepareForShutdown() { shared().flushAndWait(); }

void Telemetry::track(Command command, const Properties& properties) {
    lastCommandAt.store(Clock::now());
    if (impl_->analyticsClient) {
        JSON map = eventMap(command, properties);
        impl_->analyticsClient->track(std::string(telemetry::rawValue(command)), {{"command", map["command"]}, {"data", map["data"]}});
    } else {
        Log::warn(std::nullopt, [&] { return "mixpanel not initialized - missed event " + std::string(telemetry::rawValue(command)); },
                  logFile);
    }
    bool flush = false;
    {
        std::lock_guard guard(eventsLock_);
        Event event{command, properties};
        enqueue({event}, true);
        eventsPublisher().send(event);
        Log::debug([&] { return std::string(telemetry::rawValue(command)); }, logFile);
        flush = shouldFlushEvents();
    }
    if (flush) impl_->dQ.async([this] { flushEvents(false); });
}

// Appends (or puts back) events; beyond the cap the oldest go, and are counted.
void Telemetry::enqueue(std::vector<Event> events, bool atEnd) {
    std::lock_guard guard(eventsLock_);
    if (atEnd) {
        for (auto& e : events) events_.push_back(std::move(e));
    } else {
        events_.insert(events_.begin(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }
    std::uint64_t dropped = 0;
    while (events_.size() > maxBufferedEvents) {
        events_.pop_front();
        ++dropped;
    }
    if (dropped) {
        const bool first = droppedEvents_.fetch_add(dropped) == 0;
        if (first) Log::warn("telemetryBufferFull", "telemetry: event buffer full, dropping the oldest events", logFile);
    }
}

std::size_t Telemetry::bufferedEvents() const {
    std::lock_guard guard(eventsLock_);
    return events_.size();
}

bool Telemetry::shouldFlushEvents() {
    if (!Cloud::isServiceAvailable()) return false;
    std::lock_guard guard(eventsLock_);
    if (events_.size() > 9) return true;
    const auto last = eventsLastFlushed.load();
    if (last == Clock::time_point::min()) return true;
    return std::trunc(secondsBetween(last, Clock::now())) > 10.0;
}

void Telemetry::flushEvents(bool force) {
    if (impl_->stopping || (!force && !shouldFlushEvents())) return;
    std::vector<Event> batch;
    {
        std::lock_guard guard(eventsLock_);
        batch.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
        events_.clear();
    }
    if (batch.empty()) return;
    eventsLastFlushed.store(Clock::now());
    std::vector<JSON> maps;
    maps.reserve(batch.size());
    for (const auto& e : batch) maps.push_back(eventMap(e.command, e.data));
    auto answer = Cloud::uploadTelemetryEvents(maps);
    if (answer) return;
    Log::warn("flushEventsFailed", [&] { return "telemetry: flush() failed: " + answer.error().description(); }, logFile);
    if (permanent(answer.error())) {
        // The backend refuses this batch; resending it would never end.
        droppedEvents_ += batch.size();
        return;
    }
    enqueue(std::move(batch), true);
}

void Telemetry::flushAndWait() {
    struct Wait {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
    };
    auto wait = std::make_shared<Wait>();
    impl_->dQ.async([this, wait] {
        flushEvents(true);
        publishStats(true);
        // Done once the analytics batches are answered too, within the same wait.
        auto finished = [wait] {
            std::lock_guard guard(wait->lock);
            wait->done = true;
            wait->ready.notify_all();
        };
        if (impl_->analyticsClient) {
            impl_->analyticsClient->flush(finished);
        } else {
            finished();
        }
    });
    std::unique_lock guard(wait->lock);
    if (!wait->ready.wait_for(guard, std::chrono::duration<double>(shutdownWait), [&] { return wait->done; })) {
        Log::error("timeoutShutdown", "timed out before flush finished", logFile);
    }
}

void Telemetry::applyIdentity(const std::string& userId, std::optional<std::string> name, std::optional<std::string> email) {
    if (!impl_->analyticsClient) {
        Log::error("nullMixpanel", "tried to set identity with null mixpanel instance", logFile);
        return;
    }
    auto orNull = [](const std::optional<std::string>& v) { return v ? JSON(*v) : JSON(); };
    impl_->analyticsClient->identify(userId);
    impl_->analyticsClient->setPeopleProperties({{"$name", orNull(name)}, {"$email", orNull(email)}});
    impl_->analyticsClient->setPeopleProperties(
        {{"$ios_app_version", JSON(System::bundleBuild())}, {"$ios_app_release", JSON(System::bundleShortVersionString())}});
}

bool Telemetry::shouldPublishStats() {
    if (!Cloud::isServiceAvailable()) return false;
    const auto last = statsLastFlushAttempt.load();
    if (last == Clock::time_point::min()) return true;
    return std::abs(secondsBetween(last, Clock::now())) > 3600.0;
}

void Telemetry::publishStats(bool force) {
    if (impl_->stopping || (!force && !shouldPublishStats())) return;
    auto snapshot = telemetry::Counters::shared().takeAll();
    if (snapshot.empty()) return;
    Log::debug("publishing stats", logFile);

    JSON::Dictionary counters;
    for (const auto& [key, value] : snapshot) {
        std::string name(telemetry::rawValue(key.counter));
        if (key.tag) {
            std::string tag = *key.tag;
            std::replace(tag.begin(), tag.end(), '.', '_');
            name += ":" + tag;
        }
        switch (key.type) {
        case CounterType::sum:
            counters[name + ":sum"] = JSON(value);
            break;
        case CounterType::count:
            counters[name + ":count"] = JSON(value);
            break;
        case CounterType::sum_for_avg: {
            auto count = snapshot.find(CounterKey{CounterType::count, key.counter, key.tag});
            if (count != snapshot.end() && count->second != 0) counters[name + ":avg"] = JSON(value / count->second);
            break;
        }
        }
    }
    const auto now = Clock::now();
    const auto lastSuccess = statsLastFlushSuccess.load();
    const auto reference = appStartTime_ >= lastSuccess ? appStartTime_ : lastSuccess;
    Properties data{
        {"memory_used", JSON(System::reportMemoryUsed().value_or(-1))},
        {"client_version", JSON(System::clientVersion())},
        {"instance_timestamp",
         JSON(std::floor(std::chrono::duration<double>(appStartTime_.time_since_epoch()).count()))},
        {"running_time_s", JSON(std::abs(secondsBetween(appStartTime_, now)))},
        {"since_last_flush_s", JSON(std::abs(secondsBetween(reference, now)))},
        {"counters", JSON(counters)},
    };
    statsLastFlushAttempt.store(now);
    auto answer = Cloud::uploadTelemetryEvents({eventMap(Command::stats, data)});
    if (answer) {
        statsLastFlushSuccess.store(Clock::now());
        track(Command::stats, data);
        return;
    }
    Log::warn("flushStatsFailed", [&] { return "publishStats() failed: " + answer.error().description(); }, logFile);
    if (!permanent(answer.error())) telemetry::Counters::shared().giveBack(snapshot);
}

} // namespace velmora
