#pragma once
// The instance of one platform facility that the process uses: made on first
// use by `makeDefault`, replaceable (tests install simulated ones).
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora::platform {

// Slots are statics, destroyed at exit while queue workers may still use the
// facility; what a slot holds is therefore never destroyed.
template <class T> class FacilitySlot {
public:
    explicit FacilitySlot(std::function<std::shared_ptr<T>()> makeDefault) : state_(new State{{}, {}, std::move(makeDefault)}) {}

    std::shared_ptr<T> get() {
        std::lock_guard guard(state_->lock);
        if (!state_->current) state_->current = state_->makeDefault();
        return state_->current;
    }
    // Null brings the default back on next use.
    void install(std::shared_ptr<T> facility) {
        std::lock_guard guard(state_->lock);
        state_->current = std::move(facility);
    }

private:
    struct State {
        std::mutex lock;
        std::shared_ptr<T> current;
        std::function<std::shared_ptr<T>()> makeDefault;
    };
    State* state_;
};

} // namespace velmora::platform
