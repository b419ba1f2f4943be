#include "Zudevoz/capture/DORRetry.h"

#include "VelmoraKit/core/Log.h"

namespace zudevoz {

std::shared_ptr<DORRetry> DORRetry::make(std::string bid, velmora::DispatchQueue& queue) {
    return std::shared_ptr<DORRetry>(new DORRetry(std::move(bid), queue));
}

void DORRetry::schedule(std::function<void()> block) {
    std::lock_guard g(lock_);
    if (pending_) return;
    std::optional<double> next;
    if (delay_ == 0.0) next = 1.0;
    else if (delay_ == 1.0) next = 2.0;
    else if (delay_ == 2.0) next = 5.0;
    delay_ = next;
    if (!next) {
        velmora::Log::info("Abandonnig retry - limit reached");
        return;
    }
    auto cancelled = std::make_shared<bool>(false);
    pending_ = cancelled;
    std::weak_ptr<DORRetry> weak = weak_from_this();
    queue_.asyncAfter(*next, [weak, cancelled, block = std::move(block)] {
        if (auto self = weak.lock()) {
            std::lock_guard g(self->lock_);
            if (*cancelled) return;
            self->pending_.reset();
        } else if (*cancelled) {
            return;
        }
        block();
    });
}

void DORRetry::cancel() {
    std::lock_guard g(lock_);
    if (pending_) *pending_ = true;
    pending_.reset();
}

bool DORRetry::isPending() const {
    std::lock_guard g(lock_);
    return pending_ != nullptr;
}

std::optional<double> DORRetry::delay() const {
    std::lock_guard g(lock_);
    return delay_;
}

} // namespace zudevoz
