#pragma once
// A single-producer, single-consumer ring of values that neither side ever
// waits on: the producer (a real-time audio thread) writes what fits, the
// consumer reads what is there.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace velmora::audio::writer {

template <class T> class SpscRing {
public:
    // Room for `capacity` values, rounded up to a power of two.
    explicit SpscRing(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity) size <<= 1;
        buffer_.resize(size);
        mask_ = size - 1;
    }

    // Producer: copies what fits; returns how many values were written.
    std::size_t write(const T* data, std::size_t count) {
        const auto head = head_.load(std::memory_order_relaxed);
        const auto tail = tail_.load(std::memory_order_acquire);
        const auto n = std::min(count, buffer_.size() - (head - tail));
        for (std::size_t i = 0; i < n; ++i) buffer_[(head + i) & mask_] = data[i];
        head_.store(head + n, std::memory_order_release);
        return n;
    }

    // Consumer: copies up to `count` values out; returns how many.
    std::size_t read(T* out, std::size_t count) {
        const auto tail = tail_.load(std::memory_order_relaxed);
        const auto head = head_.load(std::memory_order_acquire);
        const auto n = std::min(count, head - tail);
        for (std::size_t i = 0; i < n; ++i) out[i] = buffer_[(tail + i) & mask_];
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

    std::size_t size() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }
    std::size_t capacity() const { return buffer_.size(); }

private:
    std::vector<T> buffer_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

} // namespace velmora::audio::writer
