#pragma once
// Shared blocks behind JSON nodes; private to the JSON sources.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace velmora {

// Parsing builds thousands of blocks at once and drops them together, so a
// parsed document carves its blocks from a few large regions instead of one
// heap allocation each. A block's `home` is its byte offset inside its region
// (0: a heap allocation of its own); a region goes when its last block does.
struct JSONRegion {
    std::atomic<std::uint32_t> live;
    std::uint32_t size = 0;

    // Region memory of `size` bytes. Full-size regions are kept for reuse
    // (up to a few megabytes), so that parse after parse does not hand
    // memory back to the system only to fault it in again.
    static void* allocate(std::size_t size);
    static void recycle(JSONRegion* region) noexcept;

    static void freeBlock(void* block, std::uint32_t home) noexcept {
        if (home == 0) {
            ::operator delete(block);
            return;
        }
        drop(reinterpret_cast<JSONRegion*>(static_cast<char*>(block) - home));
    }
    static void drop(JSONRegion* region) noexcept {
        // A count of one is the caller's own: nothing adds to a region once
        // its builder has let go.
        if (region->live.load(std::memory_order_acquire) == 1 ||
            region->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            recycle(region);
        }
    }
};

// Hands out region space to one parse. Blocks are counted into their region
// when it is closed; until then a bias keeps a block released early (a
// repeated key) from freeing the region under the builder.
class JSONRegionBuilder {
public:
    explicit JSONRegionBuilder(std::size_t regionSize) : size_(regionSize) {}
    JSONRegionBuilder(const JSONRegionBuilder&) = delete;
    JSONRegionBuilder& operator=(const JSONRegionBuilder&) = delete;
    ~JSONRegionBuilder() { close(); }

    // 8-aligned space for `bytes`; `home` receives the block's offset, or 0
    // when the block is too large to share a region and has its own.
    void* take(std::size_t bytes, std::uint32_t& home) {
        bytes = (bytes + 7) & ~std::size_t{7};
        if (bytes > size_ / 4) {
            home = 0;
            return ::operator new(bytes);
        }
        if (!region_ || used_ + bytes > size_) open();
        void* at = reinterpret_cast<char*>(region_) + used_;
        home = static_cast<std::uint32_t>(used_);
        used_ += bytes;
        ++blocks_;
        return at;
    }

private:
    static constexpr std::uint32_t kBias = 1u << 30;
    static constexpr std::size_t kHeader = (sizeof(JSONRegion) + 7) & ~std::size_t{7};

    void open() {
        close();
        void* mem = JSONRegion::allocate(size_);
        region_ = new (mem) JSONRegion{};
        region_->size = static_cast<std::uint32_t>(size_);
        region_->live.store(1 + kBias, std::memory_order_relaxed); // the builder's hold
        used_ = kHeader;
        blocks_ = 0;
    }
    void close() noexcept {
        if (!region_) return;
        region_->live.fetch_add(blocks_ - kBias, std::memory_order_relaxed);
        JSONRegion* region = region_;
        region_ = nullptr;
        JSONRegion::drop(region);
    }

    std::size_t size_;
    JSONRegion* region_ = nullptr;
    std::size_t used_ = 0;
    std::uint32_t blocks_ = 0;
};

// Fixed-capacity elements stored in the same allocation, right after the
// block that owns them: one allocation per container.
template <class T> class Slots {
public:
    T* data() const noexcept { return ptr_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return cap_; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t i) const noexcept { return ptr_[i]; }
    T* begin() const noexcept { return ptr_; }
    T* end() const noexcept { return ptr_ + size_; }
    // The next slot, counted but not yet constructed: the caller constructs
    // it before anything that may throw.
    T* claim() noexcept { return ptr_ + size_++; }
    void push_back(T&& v) noexcept {
        new (ptr_ + size_) T(std::move(v));
        ++size_;
    }
    void push_back(const T& v) noexcept {
        new (ptr_ + size_) T(v);
        ++size_;
    }

private:
    template <class B, class E> friend struct BlockOf;
    T* ptr_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t cap_ = 0;
};

// Allocation, copying and freeing of a block B whose Slots<E> member is `slots`.
template <class B, class E> struct BlockOf {
    static B* create(std::size_t capacity) { return init(::operator new(bytes(capacity)), 0, capacity); }
    static B* create(std::size_t capacity, JSONRegionBuilder& region) {
        std::uint32_t home = 0;
        void* mem = region.take(bytes(capacity), home);
        return init(mem, home, capacity);
    }
    static void destroy(B* b) noexcept {
        for (E& e : b->slots()) e.~E();
        const std::uint32_t home = b->home;
        b->~B();
        JSONRegion::freeBlock(b, home);
    }
    static std::size_t bytes(std::size_t capacity) noexcept { return sizeof(B) + capacity * sizeof(E); }
    static B* init(void* mem, std::uint32_t home, std::size_t capacity) noexcept {
        B* b = new (mem) B;
        b->home = home;
        Slots<E>& s = b->slots();
        s.ptr_ = reinterpret_cast<E*>(b + 1);
        s.cap_ = static_cast<std::uint32_t>(capacity);
        return b;
    }
    // A new block holding the same elements (each retained).
    static B* clone(const B& b, std::size_t capacity) {
        B* c = create(capacity);
        for (const E& e : b.slotsConst()) c->slots().push_back(e);
        return c;
    }
    // Moves the elements of a block nobody else holds into a bigger one.
    static B* grow(B* b, std::size_t capacity) {
        B* c = create(capacity);
        Slots<E>& from = b->slots();
        // Nodes hold no pointers to themselves, so moving their bytes moves them.
        std::memcpy(static_cast<void*>(c->slots().ptr_), from.ptr_, from.size_ * sizeof(E));
        c->slots().size_ = from.size_;
        from.size_ = 0;
        return c;
    }
};

struct JSON::ArrBlock {
    std::atomic<std::uint32_t> refs{1};
    std::uint32_t home = 0;
    Slots<JSON> items;
    Slots<JSON>& slots() noexcept { return items; }
    const Slots<JSON>& slotsConst() const noexcept { return items; }
};

struct JSON::Member {
    JSON key; // always kind string
    JSON value;
};

struct JSON::DictBlock {
    // Where a node's inline text starts.
    static constexpr std::size_t kTextAt = 3;
    // Above this many members a hash index is kept beside the member list.
    static constexpr std::size_t kIndexFrom = 16;

    std::atomic<std::uint32_t> refs{1};
    std::uint32_t home = 0;
    Slots<Member> members;
    std::vector<std::uint32_t> index; // 1 + member position, 0 for empty
    Slots<Member>& slots() noexcept { return members; }
    const Slots<Member>& slotsConst() const noexcept { return members; }

    static std::size_t hash(std::string_view key) noexcept {
        // FNV-1a: keys are short and this inlines well.
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    std::ptrdiff_t find(std::string_view key) const noexcept {
        if (index.empty()) {
            const std::size_t n = members.size();
            if (std::endian::native == std::endian::little && key.size() <= JSON::kInline) {
                // Short keys live zero-padded inside their nodes (and longer ones
                // never do), so a whole node compares as two words. The probe is
                // built in registers: narrow stores read back as words would stall.
                std::uint64_t want[2] = {static_cast<std::uint64_t>(JSON::Type::string) | (key.size() << 8), 0};
                for (std::size_t i = 0; i < key.size(); ++i) {
                    const std::size_t at = kTextAt + i;
                    want[at / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (at % 8 * 8);
                }
                for (std::size_t i = 0; i < n; ++i) {
                    std::uint64_t have[2];
                    std::memcpy(have, &members[i].key, sizeof have);
                    if (have[0] == want[0] && have[1] == want[1]) return static_cast<std::ptrdiff_t>(i);
                }
                return -1;
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (members[i].key.stringView() == key) return static_cast<std::ptrdiff_t>(i);
            }
            return -1;
        }
        const std::size_t mask = index.size() - 1;
        for (std::size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t p = index[slot];
            if (p == 0) return -1;
            if (members[p - 1].key.stringView() == key) return static_cast<std::ptrdiff_t>(p - 1);
        }
    }

    void insertIndex(std::size_t position) noexcept {
        const std::size_t mask = index.size() - 1;
        std::size_t slot = hash(members[position].key.stringView()) & mask;
        while (index[slot] != 0) slot = (slot + 1) & mask;
        index[slot] = static_cast<std::uint32_t>(position + 1);
    }

    void rebuildIndex() {
        std::size_t cap = 32;
        while (cap < members.size() * 2) cap <<= 1;
        index.assign(cap, 0);
        for (std::size_t i = 0; i < members.size(); ++i) insertIndex(i);
    }

    // Appends a member known to be absent; there must be room for it.
    void append(JSON key, JSON value) {
        members.push_back(Member{std::move(key), std::move(value)});
        indexLast();
    }

    // Takes the last member into the index, building it when it is due.
    void indexLast() {
        if (!index.empty()) {
            if (members.size() * 2 > index.size()) {
                rebuildIndex();
            } else {
                insertIndex(members.size() - 1);
            }
        } else if (members.size() > kIndexFrom) {
            rebuildIndex();
        }
    }

    // Sets or adds (there must be room); a replaced member keeps its place.
    void put(std::string_view key, JSON value) {
        const std::ptrdiff_t i = find(key);
        if (i >= 0) {
            members[static_cast<std::size_t>(i)].value = std::move(value);
        } else {
            append(JSON(key), std::move(value));
        }
    }
};

// Access to node internals for the parser, the writer and merging.
struct JSONTree {
    using ArrBlock = JSON::ArrBlock;
    using DictBlock = JSON::DictBlock;
    using Member = JSON::Member;
    using ArrBlocks = BlockOf<JSON::ArrBlock, JSON>;
    using DictBlocks = BlockOf<JSON::DictBlock, JSON::Member>;
    // True when the string node `node` holds exactly `key`.
    static bool keyEquals(const JSON& node, std::string_view key) noexcept {
        const std::uint8_t expected = key.size() <= JSON::kInline ? static_cast<std::uint8_t>(key.size()) : JSON::kHeap;
        return node.tag_ == expected && node.stringView() == key;
    }
    static void setText(JSON& j, std::string_view validUtf8) { j.setText(validUtf8); }
    // The same, for a null node `j`, with a long text's block in `region`.
    static void setText(JSON& j, std::string_view validUtf8, JSONRegionBuilder& region) {
        if (validUtf8.size() <= JSON::kInline) {
            j.setText(validUtf8);
            return;
        }
        std::uint32_t home = 0;
        void* mem = region.take(sizeof(JSON::StrBlock) + validUtf8.size() + 1, home);
        auto* b = new (mem) JSON::StrBlock;
        b->home = home;
        fillStrBlock(b, validUtf8);
        j.type_ = static_cast<std::uint8_t>(JSON::Type::string);
        j.tag_ = JSON::kHeap;
        j.setPtr(b);
    }
    static JSON text(std::string_view validUtf8) {
        JSON j;
        j.setText(validUtf8);
        return j;
    }
    static JSON arrayOf(JSON::ArrBlock* b) noexcept {
        JSON j;
        j.type_ = static_cast<std::uint8_t>(JSON::Type::array);
        j.setPtr(b);
        return j;
    }
    static JSON dictionaryOf(JSON::DictBlock* b) noexcept {
        JSON j;
        j.type_ = static_cast<std::uint8_t>(JSON::Type::dictionary);
        j.setPtr(b);
        return j;
    }
    static const Slots<JSON>& items(const JSON& j) noexcept { return j.ptr<JSON::ArrBlock>()->items; }
    static const Slots<JSON::Member>& members(const JSON& j) noexcept { return j.ptr<JSON::DictBlock>()->members; }
    static JSON::DictBlock& mutDict(JSON& j, std::size_t extra) { return j.mutDict(extra); }
    static JSONNumber number(const JSON& j) noexcept { return j.num(); }
    // Two string nodes with the same text. Short texts live zero-padded
    // inside the node, so their 16 bytes compare directly.
    static bool sameText(const JSON& a, const JSON& b) noexcept {
        if (a.tag_ != JSON::kHeap && b.tag_ != JSON::kHeap) return std::memcmp(&a, &b, sizeof(JSON)) == 0;
        if (a.tag_ != b.tag_) return false;
        return a.stringView() == b.stringView();
    }
    static bool truth(const JSON& j) noexcept { return j.buf_[5] != 0; }
    static void mergeDictionaries(JSON& self, const JSON& other);

    static JSON::StrBlock* makeStrBlock(std::string_view text) {
        void* mem = ::operator new(sizeof(JSON::StrBlock) + text.size() + 1);
        auto* b = new (mem) JSON::StrBlock;
        fillStrBlock(b, text);
        return b;
    }
    static void fillStrBlock(JSON::StrBlock* b, std::string_view text) noexcept {
        b->size = text.size();
        std::memcpy(b->data(), text.data(), text.size());
        b->data()[text.size()] = 0;
    }

    // retainShared() relies on it.
    static_assert(offsetof(JSON, buf_) == JSON::DictBlock::kTextAt);
    static_assert(offsetof(JSON::StrBlock, refs) == 0);
    static_assert(offsetof(JSON::ArrBlock, refs) == 0);
    static_assert(offsetof(JSON::DictBlock, refs) == 0);
};

// Appends the text of JSONNumber::stringValue.
void appendNumberText(std::string& out, const JSONNumber& n);

} // namespace velmora
