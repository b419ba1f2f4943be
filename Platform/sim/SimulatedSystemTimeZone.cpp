#include "Platform/sim/SimulatedSystemTimeZone.h"

#include <QJsonObject>
#include <QTimeZone>
#include <vector>

#include "Platform/sim/SimulatedScenario.h"

namespace velmora::platform::sim {

SimulatedSystemTimeZone::SimulatedSystemTimeZone() : identifier_(QTimeZone::systemTimeZoneId().toStdString()) {
    static std::once_flag once;
    std::call_once(once, [] {
        SimulatedScenario::shared().registerEvent("setTimeZone", [](const QJsonObject& event) -> SimulatedScenario::Result {
            const auto id = event["identifier"].toString();
            if (!QTimeZone(id.toUtf8()).isValid()) return std::unexpected("unknown time zone " + id.toStdString());
            current()->setIdentifier(id.toStdString());
            return {};
        });
    });
}

std::shared_ptr<SimulatedSystemTimeZone> SimulatedSystemTimeZone::current() {
    if (auto z = std::dynamic_pointer_cast<SimulatedSystemTimeZone>(SystemTimeZone::shared())) return z;
    auto zone = std::make_shared<SimulatedSystemTimeZone>();
    SystemTimeZone::install(zone);
    return zone;
}

std::string SimulatedSystemTimeZone::identifier() const {
    std::lock_guard guard(lock_);
    return identifier_;
}

int SimulatedSystemTimeZone::observeChanges(std::function<void()> changed) {
    std::lock_guard guard(lock_);
    observers_[next_] = std::move(changed);
    return next_++;
}

void SimulatedSystemTimeZone::removeObserver(int token) {
    std::lock_guard guard(lock_);
    observers_.erase(token);
}

void SimulatedSystemTimeZone::setIdentifier(const std::string& identifier) {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard guard(lock_);
        identifier_ = identifier;
        for (const auto& [token, o] : observers_) observers.push_back(o);
    }
    for (auto& o : observers) o();
}

} // namespace velmora::platform::sim
