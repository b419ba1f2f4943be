#pragma once
// A text inside a block that many texts share, for the texts of one answer
// read together: thousands of them cost one allocation, and a copy costs a
// count instead of a copy. The block lives while any of its texts does.
//
//   SharedTextBlock texts;
//   texts.add(first);                      // views whose bytes live until make()
//   texts.add(second);
//   std::vector<SharedText> made = texts.make();   // made[0] == first, made[1] == second
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelmoraKit/domain/InlineText.h"

namespace velmora {

class SharedText {
public:
    SharedText() noexcept = default;
    // A block of its own.
    explicit SharedText(std::string_view text);
    SharedText(const SharedText& other) noexcept : block_(other.block_), offset_(other.offset_), size_(other.size_) {
        if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    SharedText(SharedText&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), offset_(std::exchange(other.offset_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    SharedText& operator=(const SharedText& other) noexcept {
        SharedText copy(other);
        swap(copy);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        SharedText moved(std::move(other));
        swap(moved);
        return *this;
    }
    SharedText& operator=(std::string_view text) { return *this = SharedText(text); }
    SharedText& operator=(const char* text) { return *this = std::string_view(text); }
    SharedText& operator=(const std::string& text) { return *this = std::string_view(text); }
    ~SharedText() { release(); }

    const char* data() const noexcept { return block_ ? block_->bytes() + offset_ : ""; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::string_view view() const noexcept { return {data(), size_}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    explicit operator std::string() const { return str(); }

    // Lets go of both, with one count when they share a block (two texts of
    // one record usually do); both are empty after.
    static void releaseTogether(SharedText& a, SharedText& b) noexcept {
        if (a.block_ && a.block_ == b.block_) {
            if (a.block_->holders.fetch_sub(2, std::memory_order_acq_rel) == 2) destroy(a.block_);
            a.block_ = b.block_ = nullptr;
        }
        a.clear();
        b.clear();
    }
    void clear() noexcept {
        release();
        block_ = nullptr;
        offset_ = size_ = 0;
    }

    void swap(SharedText& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(offset_, other.offset_);
        std::swap(size_, other.size_);
    }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.view(); }

private:
    friend class SharedTextBlock;
    // The count of texts holding it, then its bytes.
    struct Block {
        std::atomic<std::size_t> holders;
        const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
        char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    };
    static Block* allocate(std::size_t bytes, std::size_t holders);
    static void destroy(Block* block) noexcept;
    // Takes one of the counts the block was made with.
    SharedText(Block* block, std::uint32_t offset, std::uint32_t size) noexcept
        : block_(block), offset_(offset), size_(size) {}
    void release() noexcept {
        if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block_);
    }

    Block* block_ = nullptr;
    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
};

// Texts that become SharedTexts of one block: add() views while their bytes
// live, then make() gives each its SharedText, in the order added. Empty
// texts hold no block.
class SharedTextBlock {
public:
    void reserve(std::size_t count) { texts_.reserve(count); }
    void add(std::string_view text) { texts_.push_back(text); }
    std::vector<SharedText> make() const;
    // The same handed to `place(i, SharedText&&)` for the i-th text added,
    // skipping empty ones, so that they go straight where they belong.
    template <class Place> void make(Place&& place) const {
        std::size_t total = 0;
        std::size_t holders = 0;
        for (std::string_view t : texts_) {
            total += t.size();
            holders += t.empty() ? 0 : 1;
        }
        if (holders == 0) return;
        // Offsets are 32 bits: texts beyond that, never met in one answer,
        // get blocks of their own.
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            for (std::size_t i = 0; i < texts_.size(); ++i) {
                if (!texts_[i].empty()) place(i, SharedText(texts_[i]));
            }
            return;
        }
        SharedText::Block* block = SharedText::allocate(total, holders);
        char* bytes = block->bytes();
        std::uint32_t offset = 0;
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            const std::string_view t = texts_[i];
            if (t.empty()) continue;
            copyShortText(bytes + offset, t.data(), t.size());
            place(i, SharedText(block, offset, static_cast<std::uint32_t>(t.size())));
            offset += static_cast<std::uint32_t>(t.size());
        }
    }

private:
    std::vector<std::string_view> texts_;
};

} // namespace velmora

template <> struct std::hash<velmora::SharedText> {
    std::size_t operator()(const velmora::SharedText& t) const noexcept { return std::hash<std::string_view>{}(t.view()); }
};
