#include "VelmoraKit/core/ClockTimer.h"

#include "Platform/Clock.h"

namespace velmora {

QDateTime clockNow() { return platform::Clock::shared()->now(); }

struct ClockTimer::State {
    std::atomic<bool> valid{true};
    std::shared_ptr<platform::Clock::Timer> timer;
};

ClockTimer::~ClockTimer() { invalidate(); }

ClockTimer& ClockTimer::operator=(ClockTimer&& other) noexcept {
    if (this != &other) {
        invalidate();
        state_ = std::move(other.state_);
    }
    return *this;
}

ClockTimer ClockTimer::scheduled(double seconds, bool repeats, DispatchQueue& queue, std::function<void()> block) {
    ClockTimer made;
    auto state = std::make_shared<State>();
    auto shared = std::make_shared<const std::function<void()>>(std::move(block));
    std::weak_ptr<State> weak = state;
    state->timer = platform::Clock::shared()->schedule(seconds, repeats, [weak, shared, repeats, handle = queue.handle()] {
        auto alive = weak.lock();
        if (!alive || !alive->valid.load()) return;
        handle.async([weak, shared, repeats] {
            auto state = weak.lock();
            if (!state || !state->valid.load()) return;
            if (!repeats) state->valid.store(false);
            (*shared)();
        });
    });
    made.state_ = std::move(state);
    return made;
}

void ClockTimer::after(double seconds, DispatchQueue& queue, std::function<void()> block) {
    platform::Clock::shared()->schedule(seconds, false, [handle = queue.handle(), block = std::move(block)] {
        handle.async([block] { block(); });
    });
}

void ClockTimer::invalidate() {
    if (!state_) return;
    state_->valid.store(false);
    if (state_->timer) state_->timer->cancel();
    state_.reset();
}

bool ClockTimer::isValid() const { return state_ && state_->valid.load(); }

} // namespace velmora
