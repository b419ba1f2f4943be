#pragma once
// The instance of one platform facility that the process uses: made on first
// use by `makeDefault`, replaceable (tests install simulated ones).
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora::platform {

template <class T> class FacilitySlot {
public:
    explicit FacilitySlot(std::function<std::shared_ptr<T>()> makeDefault) : makeDefault_(std::move(makeDefault)) {}

    std::shared_ptr<T> get() {
        std::lock_guard guard(lock_);
        if (!current_) current_ = makeDefault_();
        return current_;
    }
    // Null brings the default back on next use.
    void install(std::shared_ptr<T> facility) {
        std::lock_guard guard(lock_);
        current_ = std::move(facility);
    }

private:
    std::mutex lock_;
    std::shared_ptr<T> current_;
    std::function<std::shared_ptr<T>()> makeDefault_;
};

} // namespace velmora::platform
