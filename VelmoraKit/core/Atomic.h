#pragma once
// A value guarded by its own (non-recursive) lock.
//
//   Atomic<bool> paused{false};
//   paused.store(true);
//   counts.mutate([](auto& m) { ++m[key]; });   // compound updates: never load, change, store
//
// There is deliberately no in-place change through a copy: two threads doing
// load-modify-store at once lose one update. `mutate` is the one way to change
// the value based on itself. Its callback must not touch the same wrapper.
#include <concepts>
#include <mutex>
#include <type_traits>
#include <utility>

namespace velmora {

template <class T> class Atomic {
public:
    Atomic()
        requires std::default_initializable<T>
    = default;
    explicit Atomic(T initial) : value_(std::move(initial)) {}

    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    T load() const {
        std::lock_guard guard(lock_);
        return value_;
    }

    void store(T value) {
        std::lock_guard guard(lock_);
        value_ = std::move(value);
    }

    // Runs `change` on the stored value in place, under the lock; returns what it returns.
    template <class F>
        requires std::invocable<F, T&>
    decltype(auto) mutate(F&& change) {
        std::lock_guard guard(lock_);
        return std::forward<F>(change)(value_);
    }

private:
    mutable std::mutex lock_;
    T value_{};
};

} // namespace velmora
