#pragma once
// A small client of the outside analytics service: events and user-profile
// updates are queued and sent in batches over HTTP, every flush interval and
// on flush(). The queue is bounded; a refused batch (4xx) is dropped, one that
// found no answer is kept for the next try.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QUrl>

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora {

class AnalyticsClient {
public:
    static constexpr std::size_t maxQueued = 1000;

    // `api` is the service's base URL; without one nothing is sent.
    AnalyticsClient(std::string token, double flushInterval, std::optional<QUrl> api);
    ~AnalyticsClient();

    // Events and profile updates made before the id is set get it when it
    // is; until then nothing is sent.
    void setAnonymousId(const std::string& id);
    void track(const std::string& event, const std::map<std::string, JSON>& properties);
    void identify(const std::string& userId);
    void setPeopleProperties(const std::map<std::string, JSON>& properties);
    // Sends what is queued now; `done` runs when both batches are answered.
    void flush(std::function<void()> done = {});

    std::size_t queued() const;
    std::string distinctId() const;

private:
    void scheduleFlush();
    // The user's id once identified, the anonymous one before; under lock_.
    std::optional<std::string> currentDistinctId() const;
    void send(const QString& path, std::deque<JSON> batch, bool people, std::function<void()> done);

    std::string token_;
    double flushInterval_;
    std::optional<QUrl> api_;
    mutable std::mutex lock_;
    std::optional<std::string> anonymousId_;
    std::optional<std::string> userId_;
    std::deque<JSON> events_;
    std::deque<JSON> people_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    DispatchQueue queue_;
};

} // namespace velmora
