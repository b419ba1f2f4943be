#include "VelmoraKit/core/Cancellable.h"

#include <memory>
#include <utility>

namespace velmora {

Cancellable::Cancellable(Action cancel) {
    if (cancel) action_.store(new Action(std::move(cancel)), std::memory_order_release);
}

Cancellable::~Cancellable() { cancel(); }

Cancellable::Cancellable(Cancellable&& other) noexcept
    : action_(other.action_.exchange(nullptr, std::memory_order_acq_rel)) {}

Cancellable& Cancellable::operator=(Cancellable&& other) noexcept {
    if (this != &other) {
        cancel();
        action_.store(other.action_.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_release);
    }
    return *this;
}

void Cancellable::cancel() {
    // Whoever takes the action runs it; racing calls find nothing left.
    std::unique_ptr<Action> action(action_.exchange(nullptr, std::memory_order_acq_rel));
    if (action) (*action)();
}

void Cancellable::store(std::vector<Cancellable>& bag) && { bag.push_back(std::move(*this)); }

} // namespace velmora
