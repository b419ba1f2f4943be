#include "VelmoraKit/cloud/AnalyticsClient.h"

#include <QDateTime>

#include <atomic>

#include "VelmoraKit/cloud/Network.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {

namespace analytics_client {
namespace {

constexpr FileId logFile{"VelmoraKit/Telemetry"};

void bounded(std::deque<JSON>& queue) {
    while (queue.size() > AnalyticsClient::maxQueued) queue.pop_front();
}

} // namespace
} // namespace analytics_client

AnalyticsClient::AnalyticsClient(std::string token, double flushInterval, std::optional<QUrl> api)
    : token_(std::move(token)), flushInterval_(flushInterval), api_(std::move(api)), queue_("Telemetry.analytics") {
    scheduleFlush();
}

AnalyticsClient::~AnalyticsClient() { *alive_ = false; }

void AnalyticsClient::scheduleFlush() {
    queue_.asyncAfter(flushInterval_, [this] {
        flush();
        scheduleFlush();
    });
}

void AnalyticsClient::setAnonymousId(const std::string& id) {
    std::lock_guard guard(lock_);
    anonymousId_ = id;
    // What was recorded before the id was known is the same device's.
    for (auto& event : events_) {
        if (event["properties"]["distinct_id"].isNull()) event.set({"properties", "distinct_id"}, JSON(id));
    }
    for (auto& update : people_) {
        if (update["$distinct_id"].isNull()) update.set({"$distinct_id"}, JSON(id));
    }
}

std::optional<std::string> AnalyticsClient::currentDistinctId() const {
    if (userId_) return userId_;
    if (anonymousId_) return anonymousId_;
    return std::nullopt;
}

std::string AnalyticsClient::distinctId() const {
    std::lock_guard guard(lock_);
    return currentDistinctId().value_or(std::string());
}

void AnalyticsClient::identify(const std::string& userId) {
    std::lock_guard guard(lock_);
    userId_ = userId;
}

void AnalyticsClient::track(const std::string& event, const std::map<std::string, JSON>& properties) {
    JSON::Dictionary props(properties.begin(), properties.end());
    std::lock_guard guard(lock_);
    props["token"] = JSON(token_);
    if (auto id = currentDistinctId()) props["distinct_id"] = JSON(*id);
    props["time"] = JSON(QDateTime::currentMSecsSinceEpoch());
    events_.push_back(JSON::makeDictionary({{"event", JSON(event)}, {"properties", JSON(props)}}));
    analytics_client::bounded(events_);
}

void AnalyticsClient::setPeopleProperties(const std::map<std::string, JSON>& properties) {
    JSON::Dictionary set(properties.begin(), properties.end());
    std::lock_guard guard(lock_);
    JSON::Dictionary update{{"$token", JSON(token_)}, {"$set", JSON(set)}};
    if (auto id = currentDistinctId()) update["$distinct_id"] = JSON(*id);
    people_.push_back(JSON(update));
    analytics_client::bounded(people_);
}

std::size_t AnalyticsClient::queued() const {
    std::lock_guard guard(lock_);
    return events_.size() + people_.size();
}

void AnalyticsClient::flush(std::function<void()> done) {
    std::deque<JSON> events, people;
    {
        std::lock_guard guard(lock_);
        // Nothing leaves without the device's id: it is read from the keychain
        // off the caller's thread and arrives moments after the client is made.
        if (api_ && currentDistinctId()) {
            events.swap(events_);
            people.swap(people_);
        }
    }
    auto remaining = std::make_shared<std::atomic<int>>(2);
    auto finished = [remaining, done] {
        if (--*remaining == 0 && done) done();
    };
    send(QStringLiteral("/track"), std::move(events), false, finished);
    send(QStringLiteral("/engage"), std::move(people), true, finished);
}

void AnalyticsClient::send(const QString& path, std::deque<JSON> batch, bool people, std::function<void()> done) {
    if (batch.empty() || !api_) {
        done();
        return;
    }
    cloud::Transfer transfer;
    QUrl url = *api_;
    url.setPath(url.path().endsWith('/') ? url.path().chopped(1) + path : url.path() + path);
    transfer.request.url = url;
    transfer.request.method = "POST";
    transfer.request.setHeader("Content-Type", "application/json");
    transfer.request.body = JSON(JSON::Array(batch.begin(), batch.end())).rawData().value_or(QByteArray("[]"));
    transfer.session = cloud::SessionKind::background;
    std::weak_ptr<bool> alive = alive_;
    transfer.onFinished = [this, alive, batch = std::move(batch), people, done](cloud::TransferResult result) mutable {
        auto keep = alive.lock();
        const bool delivered = result.status && *result.status >= 200 && *result.status <= 299;
        // A refusal will not change by trying again; anything else waits for the next flush.
        const bool refused = result.status && *result.status >= 400 && *result.status <= 499 && *result.status != 408 &&
                             *result.status != 429;
        if (keep && *keep && !delivered && !refused) {
            std::lock_guard guard(lock_);
            auto& queue = people ? people_ : events_;
            queue.insert(queue.begin(), batch.begin(), batch.end());
            analytics_client::bounded(queue);
        }
        if (refused) {
            Log::warn("analyticsRefused", [&] { return "analytics service refused a batch: HTTP " + std::to_string(*result.status); },
                      analytics_client::logFile);
        }
        done();
    };
    cloud::Network::shared().start(std::move(transfer));
}

} // namespace velmora
