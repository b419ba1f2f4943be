#pragma once
// A result that arrives later: the producer completes a Promise once, the
// consumers of its Future get the result.
//
//   Promise<Profile, CloudError> promise;
//   queue.async([promise] { promise.complete(fetchProfile()); });
//   promise.future().onComplete(DispatchQueue::main(), [](const std::expected<Profile, CloudError>& r) { ... });
//
// Completion happens once; later completions are ignored (and return false).
// Every callback runs exactly once, whether it was added before or after the
// completion: `onComplete(callback)` on the completing thread (or at once on
// the caller's thread when the result is already there), `onComplete(queue,
// callback)` on that queue. Callbacks added before completion run in the order
// they were added. A callback for a queue that is destroyed before it runs is
// dropped. A promise destroyed without completing leaves its future pending.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora {

template <class T, class E> class Future;
template <class T, class E> class Promise;

namespace detail {

template <class T, class E> class FutureState : public std::enable_shared_from_this<FutureState<T, E>> {
public:
    using Result = std::expected<T, E>;
    using Callback = std::move_only_function<void(const Result&)>;

    bool complete(Result result) {
        std::vector<Waiting> waiting;
        {
            std::lock_guard guard(lock_);
            if (result_) return false;
            result_.emplace(std::move(result));
            waiting.swap(waiting_);
        }
        completed_.notify_all();
        for (auto& w : waiting) dispatch(std::move(w.callback), w.queue);
        return true;
    }

    void add(Callback callback, DispatchQueue::Handle queue) {
        {
            std::lock_guard guard(lock_);
            if (!result_) {
                waiting_.push_back(Waiting{std::move(callback), std::move(queue)});
                return;
            }
        }
        dispatch(std::move(callback), queue);
    }

    bool isCompleted() const {
        std::lock_guard guard(lock_);
        return result_.has_value();
    }

    // Set once, never changed afterwards: safe to read without the lock once seen.
    const Result* peek() const {
        std::lock_guard guard(lock_);
        return result_ ? &*result_ : nullptr;
    }

    const Result* waitFor(std::chrono::steady_clock::duration timeout) const {
        std::unique_lock guard(lock_);
        if (!completed_.wait_for(guard, timeout, [&] { return result_.has_value(); })) return nullptr;
        return &*result_;
    }

private:
    struct Waiting {
        Callback callback;
        DispatchQueue::Handle queue;
    };

    void dispatch(Callback callback, const DispatchQueue::Handle& queue) {
        if (!queue) {
            callback(*result_);
            return;
        }
        queue.async([self = this->shared_from_this(), callback = std::move(callback)]() mutable {
            callback(*self->result_);
        });
    }

    mutable std::mutex lock_;
    mutable std::condition_variable completed_;
    std::optional<Result> result_;
    std::vector<Waiting> waiting_;
};

template <class F, class T, class E> decltype(auto) invokeWithValue(F& f, const std::expected<T, E>& r) {
    if constexpr (std::is_void_v<T>) {
        return f();
    } else {
        return f(*r);
    }
}

template <class X> struct IsFuture : std::false_type {};
template <class T, class E> struct IsFuture<Future<T, E>> : std::true_type {};

} // namespace detail

template <class T, class E> class Future {
public:
    using Result = std::expected<T, E>;
    using Callback = std::move_only_function<void(const Result&)>;

    // A future that is complete from the start.
    static Future completed(Result result) {
        auto state = std::make_shared<detail::FutureState<T, E>>();
        state->complete(std::move(result));
        return Future(std::move(state));
    }

    bool isCompleted() const { return state_->isCompleted(); }

    // The result if it is there already.
    std::optional<Result> result() const {
        if (const Result* r = state_->peek()) return *r;
        return std::nullopt;
    }

    void onComplete(Callback callback) const { state_->add(std::move(callback), {}); }
    void onComplete(DispatchQueue& queue, Callback callback) const {
        state_->add(std::move(callback), queue.handle());
    }

    // Blocks until the result is there or `timeout` passes (then: absent).
    // Not on the main thread: the GUI must not wait.
    template <class Rep, class Period> std::optional<Result> wait(std::chrono::duration<Rep, Period> timeout) const {
        const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
        if (const Result* r = state_->waitFor(limit)) return *r;
        return std::nullopt;
    }

    // A future of `f(value)`; an error passes through unchanged. `f` runs
    // where the result arrives (like onComplete without a queue).
    template <class F> auto map(F f) const {
        using U = std::remove_cvref_t<decltype(detail::invokeWithValue<F, T>(f, std::declval<const Result&>()))>;
        Promise<U, E> next;
        onComplete([next, f = std::move(f)](const Result& r) mutable {
            if (!r) {
                next.fail(r.error());
            } else if constexpr (std::is_void_v<U>) {
                detail::invokeWithValue<F, T>(f, r);
                next.succeed();
            } else {
                next.succeed(detail::invokeWithValue<F, T>(f, r));
            }
        });
        return next.future();
    }

    // Chains a step that itself returns a Future<U, E>; an error skips it.
    template <class F> auto then(F f) const {
        using Next = std::remove_cvref_t<decltype(detail::invokeWithValue<F, T>(f, std::declval<const Result&>()))>;
        static_assert(detail::IsFuture<Next>::value, "then() needs a step returning a Future");
        using U = typename Next::Value;
        Promise<U, E> next;
        onComplete([next, f = std::move(f)](const Result& r) mutable {
            if (!r) {
                next.fail(r.error());
                return;
            }
            detail::invokeWithValue<F, T>(f, r).onComplete([next](const typename Next::Result& inner) mutable {
                next.complete(inner);
            });
        });
        return next.future();
    }

    using Value = T;
    using Error = E;

private:
    friend class Promise<T, E>;
    explicit Future(std::shared_ptr<detail::FutureState<T, E>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::FutureState<T, E>> state_;
};

// Copies share one result: any copy may complete it, the first one wins.
template <class T, class E> class Promise {
public:
    using Result = std::expected<T, E>;

    Promise() : state_(std::make_shared<detail::FutureState<T, E>>()) {}

    Future<T, E> future() const { return Future<T, E>(state_); }

    // False when the promise was completed before.
    bool complete(Result result) const { return state_->complete(std::move(result)); }

    template <class... A> bool succeed(A&&... value) const {
        return complete(Result(std::in_place, std::forward<A>(value)...));
    }
    bool fail(E error) const { return complete(Result(std::unexpect, std::move(error))); }

private:
    std::shared_ptr<detail::FutureState<T, E>> state_;
};

} // namespace velmora
