#pragma once
// Ends a subscription (or any other registration) when cancelled or destroyed.
//
//   std::vector<Cancellable> subscriptions_;
//   model.state.sink(DispatchQueue::main(), [this](const State& s) { show(s); }).store(subscriptions_);
//
// cancel() may be called from any thread, more than once, and from inside the
// callback it ends. The object itself is not shared: do not move or destroy it
// while another thread calls cancel() on it.
#include <atomic>
#include <functional>
#include <vector>

namespace velmora {

class Cancellable {
public:
    using Action = std::move_only_function<void()>;

    Cancellable() noexcept = default;
    explicit Cancellable(Action cancel);
    ~Cancellable();

    Cancellable(Cancellable&& other) noexcept;
    // Cancels what this one held before taking over.
    Cancellable& operator=(Cancellable&& other) noexcept;
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;

    // Runs the cancel action once; later calls do nothing.
    void cancel();
    // Moves the subscription into `bag`, which then keeps it alive.
    void store(std::vector<Cancellable>& bag) &&;

private:
    std::atomic<Action*> action_{nullptr};
};

} // namespace velmora
