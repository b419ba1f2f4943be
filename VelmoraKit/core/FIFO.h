#pragma once
// A locked double-ended queue, front first. Every operation holds the queue's
// recursive lock; lock()/unlock() let a caller group several operations on
// one thread with no other thread in between. Visitors and predicates run
// under the lock and must not change the queue.
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace velmora {

template <class T> class FIFO {
public:
    FIFO() = default;
    // Copies take the other queue's elements and get a lock of their own.
    FIFO(const FIFO& other) : buffer_(other.copyBuffer()) {}
    FIFO& operator=(const FIFO& other) {
        if (this != &other) {
            auto copy = other.copyBuffer();
            std::lock_guard guard(lock_);
            buffer_ = std::move(copy);
        }
        return *this;
    }

    void push(T element) {
        std::lock_guard guard(lock_);
        buffer_.push_back(std::move(element));
    }

    // Removes the back element; absent when the queue is empty.
    std::optional<T> pop() {
        std::lock_guard guard(lock_);
        if (buffer_.empty()) return std::nullopt;
        std::optional<T> out(std::move(buffer_.back()));
        buffer_.pop_back();
        return out;
    }

    // Removes the front element; absent when the queue is empty.
    std::optional<T> shift() {
        std::lock_guard guard(lock_);
        if (buffer_.empty()) return std::nullopt;
        std::optional<T> out(std::move(buffer_.front()));
        buffer_.pop_front();
        return out;
    }
    std::optional<T> next() { return shift(); }

    void unshift(T element) {
        std::lock_guard guard(lock_);
        buffer_.push_front(std::move(element));
    }
    void prepend(T element) { unshift(std::move(element)); }

    std::optional<T> front() const {
        std::lock_guard guard(lock_);
        if (buffer_.empty()) return std::nullopt;
        return buffer_.front();
    }
    std::optional<T> back() const {
        std::lock_guard guard(lock_);
        if (buffer_.empty()) return std::nullopt;
        return buffer_.back();
    }

    // The first element, from the front, for which the predicate holds.
    template <class P> std::optional<T> find(P&& predicate) const {
        std::lock_guard guard(lock_);
        for (const auto& element : buffer_) {
            if (predicate(element)) return element;
        }
        return std::nullopt;
    }

    template <class V> void forEach(V&& visitor) const {
        std::lock_guard guard(lock_);
        for (const auto& element : buffer_) visitor(element);
    }

    void lock() const { lock_.lock(); }
    void unlock() const { lock_.unlock(); }

private:
    std::deque<T> copyBuffer() const {
        std::lock_guard guard(lock_);
        return buffer_;
    }

    std::deque<T> buffer_;
    mutable std::recursive_mutex lock_;
};

} // namespace velmora
