#include "Platform/sim/SimulatedSharedApplication.h"

#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

namespace velmora::platform::sim {

std::shared_ptr<SimulatedSharedApplication> SimulatedSharedApplication::install() {
    auto app = std::make_shared<SimulatedSharedApplication>();
    SharedApplication::install(app);
    return app;
}

void SimulatedSharedApplication::terminate() {
    ++terminations_;
    // Queued: the caller finishes before the event loop ends and the application tidies up.
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SimulatedSharedApplication::setActivationPolicy(ActivationPolicy policy) {
    std::lock_guard guard(lock_);
    policy_ = policy;
}

std::optional<ActivationPolicy> SimulatedSharedApplication::activationPolicy() const {
    std::lock_guard guard(lock_);
    return policy_;
}

void SimulatedSharedApplication::setConnectionProperty(const std::string& key, bool value) {
    std::lock_guard guard(lock_);
    properties_[key] = value;
}

std::optional<bool> SimulatedSharedApplication::connectionProperty(const std::string& key) const {
    std::lock_guard guard(lock_);
    auto it = properties_.find(key);
    if (it == properties_.end()) return std::nullopt;
    return it->second;
}

bool SimulatedSharedApplication::isActive() const {
    std::lock_guard guard(lock_);
    return active_;
}

int SimulatedSharedApplication::addActiveObserver(std::function<void(bool active)> changed) {
    std::lock_guard guard(lock_);
    activeObservers_[nextToken_] = std::move(changed);
    return nextToken_++;
}

void SimulatedSharedApplication::removeActiveObserver(int token) {
    std::lock_guard guard(lock_);
    activeObservers_.erase(token);
}

void SimulatedSharedApplication::setActive(bool active) {
    std::vector<std::function<void(bool)>> observers;
    {
        std::lock_guard guard(lock_);
        if (active_ == active) return;
        active_ = active;
        for (const auto& [token, observer] : activeObservers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer(active);
}

void SimulatedSharedApplication::reset() {
    std::lock_guard guard(lock_);
    policy_.reset();
    properties_.clear();
    active_ = true;
}

} // namespace velmora::platform::sim
