#pragma once
// Thread-safe publish/subscribe.
//
//   CurrentValueSubject<AuthState> state{AuthState::signedOut};
//   Cancellable c = state.sink(DispatchQueue::main(), [this](const AuthState& s) { render(s); });
//   state.send(AuthState::signedIn);
//
// Delivery: `sink(callback)` calls back on the sending thread, `sink(queue,
// callback)` on that queue. A subscriber's callback never runs on two threads
// at once: a value that reaches it while a delivery is in progress (on another
// thread, or re-entrantly from inside the callback) is queued and delivered
// right after by the thread already delivering, so send() can return before
// that subscriber has seen the value.
//
// Ordering: a subject takes values one at a time (each send() holds its lock
// briefly, never during callbacks). Every subscriber receives the values of
// one sending thread in send order. Across threads, deliveries to a serial
// queue (or the main queue) follow the order the subject took the values;
// synchronous deliveries of racing sends follow the order they reach the
// subscriber. A value sent from inside a synchronous callback reaches the
// subscribers that have not had the current value yet before the current one.
// CurrentValueSubject gives a new subscriber the current value first, before
// any value sent later.
//
// Cancellation: once cancel() (or the Cancellable's destruction) returns, the
// callback is not called again, also not for values already queued for it. If
// the callback is running on another thread at that moment, cancel() waits for
// it to return, so objects the callback uses may be destroyed right after
// (hence a callback must not wait for a thread that is cancelling it).
// Cancelling from inside any subscriber's callback does not wait, so that
// callbacks cancelling each other on two threads cannot deadlock: a callback
// already running elsewhere may then finish, but none starts afterwards.
//
// Callbacks are never called under the subject's lock: they may send to the
// same subject, subscribe, and cancel themselves or others.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora {

namespace detail {

// How many subscriber callbacks the current thread is inside.
inline thread_local int callbackDepth = 0;

// One subscriber. Its callback runs on one thread at a time: a value that
// arrives while another thread (or the callback itself, re-entrantly) is
// delivering is queued and delivered by that thread right after, in order.
// Senders never wait for each other's callbacks, so re-entrant and
// cross-thread sends cannot deadlock.
template <class T> class Subscription {
public:
    using Callback = std::move_only_function<void(const T&)>;

    Subscription(Callback callback, DispatchQueue::Handle queue)
        : callback_(std::move(callback)), queue_(std::move(queue)) {}

    const DispatchQueue::Handle& queue() const { return queue_; }

    void deliver(const T& value) {
        {
            std::lock_guard guard(lock_);
            if (cancelled_) return;
            if (delivering_) {
                pending_.push_back(value);
                return;
            }
            claimLocked();
        }
        run(value);
    }

    // For a subscriber that is not registered yet: makes racing deliveries
    // queue up behind the value given to run().
    void claim() {
        std::lock_guard guard(lock_);
        claimLocked();
    }

    // Delivers `first` and whatever queued up meanwhile; needs the claim.
    void run(const T& first) {
        Callback released;
        std::unique_lock guard(lock_);
        if (!cancelled_) {
            guard.unlock();
            call(first);
            guard.lock();
        }
        while (!cancelled_ && !pending_.empty()) {
            T next = std::move(pending_.front());
            pending_.pop_front();
            guard.unlock();
            call(next);
            guard.lock();
        }
        delivering_ = false;
        if (cancelled_) {
            pending_.clear();
            released = std::move(callback_);
        }
        idle_.notify_all();
    }

    void cancel() {
        Callback released;
        std::unique_lock guard(lock_);
        cancelled_ = true;
        pending_.clear();
        if (delivering_ && callbackDepth > 0) return; // from inside a callback: see the header; the deliverer releases it
        // A callback running elsewhere must return before cancel() does.
        idle_.wait(guard, [&] { return !delivering_; });
        released = std::move(callback_);
    }

private:
    void claimLocked() { delivering_ = true; }

    void call(const T& value) {
        ++callbackDepth;
        struct Leave {
            ~Leave() { --callbackDepth; }
        } leave;
        callback_(value);
    }

    std::mutex lock_;
    std::condition_variable idle_;
    bool cancelled_ = false;
    bool delivering_ = false;
    std::deque<T> pending_;
    Callback callback_; // used only by the delivering thread, or under lock_ when idle
    const DispatchQueue::Handle queue_;
};

template <class T> class SubjectCore : public std::enable_shared_from_this<SubjectCore<T>> {
public:
    using Sub = Subscription<T>;

    void add(const std::shared_ptr<Sub>& sub) {
        std::lock_guard guard(lock_);
        subs_.push_back(sub);
    }

    void remove(const Sub* sub) {
        std::shared_ptr<Sub> removed;
        std::lock_guard guard(lock_);
        auto it = std::find_if(subs_.begin(), subs_.end(), [&](const auto& s) { return s.get() == sub; });
        if (it != subs_.end()) {
            removed = std::move(*it);
            subs_.erase(it);
        }
    }

    // Under the lock: queued deliveries are enqueued here, so that a serial
    // queue sees the values in the order the subject took them.
    // The subscribers on queues share one copy of the value (`shared`, when
    // given, holds it already): a large one, an answer's whole text, is not
    // copied for each of them.
    template <class Update> void send(const T& value, std::shared_ptr<const T> shared, Update&& update) {
        std::vector<std::shared_ptr<Sub>> direct;
        {
            std::lock_guard guard(lock_);
            update();
            for (const auto& sub : subs_) {
                if (sub->queue()) {
                    if (!shared) shared = std::make_shared<const T>(value);
                    enqueue(sub, shared);
                } else {
                    direct.push_back(sub);
                }
            }
        }
        for (const auto& sub : direct) sub->deliver(value);
    }

    static void enqueue(const std::shared_ptr<Sub>& sub, std::shared_ptr<const T> value) {
        sub->queue().async([sub, value = std::move(value)] { sub->deliver(*value); });
    }

    std::mutex& lock() { return lock_; }
    std::vector<std::shared_ptr<Sub>>& subsLocked() { return subs_; }

    Cancellable cancellableFor(const std::shared_ptr<Sub>& sub) {
        return Cancellable([sub, weak = this->weak_from_this()] {
            sub->cancel();
            if (auto core = weak.lock()) core->remove(sub.get());
        });
    }

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<Sub>> subs_;
};

} // namespace detail

template <class T> class PassthroughSubject {
public:
    using Callback = std::move_only_function<void(const T&)>;

    PassthroughSubject() = default;
    PassthroughSubject(const PassthroughSubject&) = delete;
    PassthroughSubject& operator=(const PassthroughSubject&) = delete;

    void send(const T& value) {
        core_->send(value, nullptr, [] {});
    }

    [[nodiscard]] Cancellable sink(Callback callback) { return subscribe(std::move(callback), {}); }
    [[nodiscard]] Cancellable sink(DispatchQueue& queue, Callback callback) {
        return subscribe(std::move(callback), queue.handle());
    }

private:
    Cancellable subscribe(Callback callback, DispatchQueue::Handle queue) {
        auto sub = std::make_shared<detail::Subscription<T>>(std::move(callback), std::move(queue));
        core_->add(sub);
        return core_->cancellableFor(sub);
    }

    std::shared_ptr<detail::SubjectCore<T>> core_ = std::make_shared<detail::SubjectCore<T>>();
};

template <class T> class CurrentValueSubject {
public:
    using Callback = std::move_only_function<void(const T&)>;

    explicit CurrentValueSubject(T initial) : value_(std::make_shared<const T>(std::move(initial))) {}
    CurrentValueSubject(const CurrentValueSubject&) = delete;
    CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

    T value() const {
        std::lock_guard guard(core_->lock());
        return *value_;
    }

    // Calls `reader` with the current value in place, without copying it, and
    // returns what it returns. It runs under the subject's lock: it must not
    // send to this subject, subscribe to it or wait for a thread that does.
    template <class Reader> decltype(auto) read(Reader&& reader) const {
        std::lock_guard guard(core_->lock());
        return std::forward<Reader>(reader)(std::as_const(*value_));
    }

    void send(const T& value) {
        // The one copy the subject keeps is the one its queued subscribers get.
        auto kept = std::make_shared<const T>(value);
        core_->send(*kept, kept, [&] { value_ = kept; });
    }

    // The callback gets the current value at once (synchronously, or queued
    // first on `queue`), then every value sent afterwards.
    [[nodiscard]] Cancellable sink(Callback callback) {
        auto sub = std::make_shared<detail::Subscription<T>>(std::move(callback), DispatchQueue::Handle{});
        // Sends racing with this one queue up behind the current value.
        sub->claim();
        std::shared_ptr<const T> first;
        {
            std::lock_guard guard(core_->lock());
            core_->subsLocked().push_back(sub);
            first = value_;
        }
        sub->run(*first);
        return core_->cancellableFor(sub);
    }

    [[nodiscard]] Cancellable sink(DispatchQueue& queue, Callback callback) {
        auto sub = std::make_shared<detail::Subscription<T>>(std::move(callback), queue.handle());
        {
            std::lock_guard guard(core_->lock());
            core_->subsLocked().push_back(sub);
            detail::SubjectCore<T>::enqueue(sub, value_);
        }
        return core_->cancellableFor(sub);
    }

private:
    std::shared_ptr<detail::SubjectCore<T>> core_ = std::make_shared<detail::SubjectCore<T>>();
    // Never changed in place: queued deliveries may still hold the old one.
    std::shared_ptr<const T> value_; // guarded by core_->lock()
};

} // namespace velmora
