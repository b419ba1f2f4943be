#pragma once
// Scoped locking: the lock is held exactly while the block runs, and released
// however the block ends.
//
//   auto n = scoped(lock, [&] { return items.size(); });
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace velmora {

// Works on plain and recursive mutexes alike; on a recursive one it may be
// nested on the same thread.
template <class Lockable, class F> decltype(auto) scoped(Lockable& lock, F&& block) {
    std::lock_guard guard(lock);
    return std::forward<F>(block)();
}

// Any number of readers at once, or one writer.
class ReadWriteLock {
public:
    template <class F> decltype(auto) scopedRead(F&& block) const {
        std::shared_lock guard(lock_);
        return std::forward<F>(block)();
    }
    template <class F> decltype(auto) scopedWrite(F&& block) {
        std::unique_lock guard(lock_);
        return std::forward<F>(block)();
    }

private:
    mutable std::shared_mutex lock_;
};

} // namespace velmora
