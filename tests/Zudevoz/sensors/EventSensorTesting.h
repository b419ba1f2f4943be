#pragma once
// Event-sensor tests: live document records in the registry, and waiting for
// the events the sensors raise while the main queue is served.
#include <QDateTime>
#include <QUrl>
#include <chrono>
#include <memory>
#include <string>

#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/capture/DORManager.h"
#include "support/EventRecorder.h"
#include "support/MainQueue.h"

namespace zudevoz::test {

using namespace std::chrono_literals;

// A record of `application` in window `windowId`, live in the registry.
inline std::shared_ptr<DOR> liveRecord(const std::string& title, const QUrl& deepLink, std::uint32_t windowId = 7001,
                                       const std::string& application = "com.apple.TextEdit",
                                       QDateTime createdOn = QDateTime::currentDateTimeUtc()) {
    auto dor = DOR::make(title, deepLink.isLocalFile() ? DOR::DORType::file : DOR::DORType::web, application, windowId,
                         velmora::JSON::makeDictionary({}), deepLink, Sensor::generic, std::nullopt, std::nullopt, createdOn, createdOn);
    DORManager::process(dor);
    DORManager::waitUntilIdle();
    return dor;
}

// Serves the main queue until `recorder` holds `count` events named `name`,
// or `timeout` passes; then what it holds.
inline std::vector<std::shared_ptr<Event>> awaitEvents(const EventRecorder& recorder, const std::string& name, std::size_t count,
                                                       std::chrono::milliseconds timeout = 10s) {
    velmora::test::drainMainQueue([&] { return recorder.named(name).size() >= count; }, timeout);
    return recorder.named(name);
}

// Serves the main queue for a while (for what must not happen).
inline void serveMainQueueFor(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    velmora::test::drainMainQueue([&] { return std::chrono::steady_clock::now() >= until; }, duration + 5s);
}

} // namespace zudevoz::test
