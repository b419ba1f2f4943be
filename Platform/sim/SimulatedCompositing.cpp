#include "Platform/sim/SimulatedCompositing.h"

#include <vector>

namespace velmora::platform::sim {

std::shared_ptr<SimulatedCompositing> SimulatedCompositing::current() {
    if (auto c = std::dynamic_pointer_cast<SimulatedCompositing>(Compositing::shared())) return c;
    auto compositing = std::make_shared<SimulatedCompositing>();
    Compositing::install(compositing);
    return compositing;
}

bool SimulatedCompositing::isActive() const {
    std::lock_guard guard(lock_);
    return active_;
}

int SimulatedCompositing::observeChanges(std::function<void(bool)> changed) {
    std::lock_guard guard(lock_);
    observers_[next_] = std::move(changed);
    return next_++;
}

void SimulatedCompositing::removeObserver(int token) {
    std::lock_guard guard(lock_);
    observers_.erase(token);
}

void SimulatedCompositing::setActive(bool active) {
    std::vector<std::function<void(bool)>> observers;
    {
        std::lock_guard guard(lock_);
        if (active_ == active) return;
        active_ = active;
        for (const auto& [token, o] : observers_) observers.push_back(o);
    }
    for (auto& o : observers) o(active);
}

} // namespace velmora::platform::sim
