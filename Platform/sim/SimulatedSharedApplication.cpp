#include "Platform/sim/SimulatedSharedApplication.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedSharedApplication> SimulatedSharedApplication::install() {
    auto app = std::make_shared<SimulatedSharedApplication>();
    SharedApplication::install(app);
    return app;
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

void SimulatedSharedApplication::reset() {
    std::lock_guard guard(lock_);
    policy_.reset();
    properties_.clear();
}

} // namespace velmora::platform::sim
