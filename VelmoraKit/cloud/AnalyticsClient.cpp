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
}

std::string AnalyticsClient::distinctId() const {
    std::lock_guard guard(lock_);
    return userId_.value_or(anonymousId_);
}

void AnalyticsClient::identify(const std::string& userId) {
    std::lock_guard guard(lock_);
    userId_ = userId;
}

void AnalyticsClient::track(const std::string& event, const std::map<std::string, JSON>& properties) {
    JSON::Dictionary props(properties.begin(), properties.end());
    std::lock_guard guard(lock_);
    props["token"] = JSON(token_);
    props["distinct_id"] = JSON(userId_.value_or(anonymousId_));
    props["time"] = JSON(QDateTime::currentMSecsSinceEpoch());
    events_.push_back(JSON::makeDictionary({{"event", JSON(event)}, {"properties", JSON(props)}}));
    analytics_client::bounded(events_);
}

void AnalyticsClient::setPeopleProperties(const std::map<std::string, JSON>& properties) {
    JSON::Dictionary set(properties.begin(), properties.end());
    std::lock_guard guard(lock_);
    people_.push_back(JSON::makeDictionary(
        {{"$token", JSON(token_)}, {"$distinct_id", JSON(userId_.value_or(anonymousId_))}, {"$set", JSON(set)}}));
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
        if (api_) {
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
