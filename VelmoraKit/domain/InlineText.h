#pragma once
// A text held inside the value up to `Capacity` bytes and on the heap beyond:
// std::string with a larger inline room, for record fields whose texts almost
// always have one short length (identifiers, timestamps, e-mail addresses), so
// that reading thousands of records does not allocate for them.
//
//   InlineText<23> id("9ZqR2m...");         // 16 bytes: no allocation
//   std::string_view v = id;                // reads as a view
//   std::string s(id);                      // or an explicit copy
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace velmora {

// Copies `n` bytes, for short texts: up to 32 bytes by fixed-size moves of the
// first and the last bytes (overlapping), which the compiler keeps inline,
// instead of a call per text. Reads all before it writes, so `to` may lie
// before `from` in the same buffer.
inline void copyShortText(char* to, const char* from, std::size_t n) noexcept {
    auto ends = [&]<std::size_t W>() {
        char head[W];
        char tail[W];
        std::memcpy(head, from, W);
        std::memcpy(tail, from + n - W, W);
        std::memcpy(to, head, W);
        std::memcpy(to + n - W, tail, W);
    };
    if (n > 32) {
        std::memmove(to, from, n);
    } else if (n >= 16) {
        ends.template operator()<16>();
    } else if (n >= 8) {
        ends.template operator()<8>();
    } else if (n >= 4) {
        ends.template operator()<4>();
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

template <std::size_t Capacity> class InlineText {
    // The last byte tells the inline size, or kOnHeap; so the whole value is
    // Capacity + 1 bytes, a multiple of 8 with room for a pointer and a size.
    static_assert(Capacity + 1 >= 2 * sizeof(void*) && (Capacity + 1) % alignof(void*) == 0 && Capacity < 255);
    static constexpr std::uint8_t kOnHeap = 255;

public:
    InlineText() noexcept { bytes_[Capacity] = 0; }
    // Explicit, so that comparing with a text never has two ways to convert.
    explicit InlineText(std::string_view text) { set(text); }
    InlineText(const InlineText& other) { set(other.view()); }
    InlineText(InlineText&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.bytes_[Capacity] = 0;
    }
    InlineText& operator=(const InlineText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    InlineText& operator=(InlineText&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.bytes_[Capacity] = 0;
        }
        return *this;
    }
    InlineText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    InlineText& operator=(const char* text) { return *this = std::string_view(text); }
    InlineText& operator=(const std::string& text) { return *this = std::string_view(text); }
    ~InlineText() { release(); }

    static constexpr std::size_t inlineCapacity() noexcept { return Capacity; }

    const char* data() const noexcept { return onHeap() ? heap().data : bytes_; }
    std::size_t size() const noexcept { return onHeap() ? heap().size : bytes_[Capacity]; }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    explicit operator std::string() const { return str(); }
    void clear() noexcept {
        release();
        bytes_[Capacity] = 0;
    }

    friend bool operator==(const InlineText& a, const InlineText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const InlineText& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const InlineText& a, const InlineText& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const InlineText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::ostream& operator<<(std::ostream& out, const InlineText& t) { return out << t.view(); }

private:
    struct Heap {
        char* data;
        std::size_t size;
    };
    bool onHeap() const noexcept { return static_cast<std::uint8_t>(bytes_[Capacity]) == kOnHeap; }
    Heap heap() const noexcept {
        Heap h;
        std::memcpy(&h, bytes_, sizeof h);
        return h;
    }
    // Into a value that holds nothing.
    void set(std::string_view text) {
        if (text.size() <= Capacity) {
            copyShortText(bytes_, text.data(), text.size());
            bytes_[Capacity] = static_cast<char>(text.size());
            return;
        }
        Heap h{new char[text.size()], text.size()};
        std::memcpy(h.data, text.data(), text.size());
        std::memcpy(bytes_, &h, sizeof h);
        bytes_[Capacity] = static_cast<char>(kOnHeap);
    }
    void assign(std::string_view text) {
        // `text` may be a view of this very value: copy before letting go.
        if (onHeap() || text.size() > Capacity) {
            InlineText copy(text);
            *this = std::move(copy);
            return;
        }
        copyShortText(bytes_, text.data(), text.size());
        bytes_[Capacity] = static_cast<char>(text.size());
    }
    void release() noexcept {
        if (onHeap()) delete[] heap().data;
    }

    alignas(void*) char bytes_[Capacity + 1];
};

// The identifier a record of a list gets when read (16 base-62 characters).
using RecordId = InlineText<23>;

} // namespace velmora

template <std::size_t Capacity> struct std::hash<velmora::InlineText<Capacity>> {
    std::size_t operator()(const velmora::InlineText<Capacity>& t) const noexcept {
        return std::hash<std::string_view>{}(t.view());
    }
};
