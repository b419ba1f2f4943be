#pragma once
// Shared blocks behind JSON nodes; private to the JSON sources.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace velmora {

struct JSON::StrBlock {
    std::atomic<std::uint32_t> refs{1};
    std::size_t size = 0;
    char* data() noexcept { return reinterpret_cast<char*>(this + 1); }

    static StrBlock* make(std::string_view text) {
        void* mem = ::operator new(sizeof(StrBlock) + text.size() + 1);
        auto* b = new (mem) StrBlock;
        b->size = text.size();
        std::memcpy(b->data(), text.data(), text.size());
        b->data()[text.size()] = 0;
        return b;
    }
    static void destroy(StrBlock* b) noexcept {
        b->~StrBlock();
        ::operator delete(b);
    }
};

struct JSON::ArrBlock {
    std::atomic<std::uint32_t> refs{1};
    std::vector<JSON> items;
};

struct JSON::Member {
    JSON key; // always kind string
    JSON value;
};

struct JSON::DictBlock {
    // Above this many members a hash index is kept beside the member list.
    static constexpr std::size_t kIndexFrom = 16;

    std::atomic<std::uint32_t> refs{1};
    std::vector<Member> members;
    std::vector<std::uint32_t> index; // 1 + member position, 0 for empty

    static std::size_t hash(std::string_view key) noexcept {
        // FNV-1a: keys are short and this inlines well.
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    std::ptrdiff_t find(std::string_view key) const noexcept {
        if (index.empty()) {
            const std::size_t n = members.size();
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

    // Appends a member known to be absent.
    void append(JSON key, JSON value) {
        members.push_back(Member{std::move(key), std::move(value)});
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

    // Sets or adds; a replaced member keeps its place.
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
    static const std::vector<JSON>& items(const JSON& j) noexcept { return j.ptr<JSON::ArrBlock>()->items; }
    static const std::vector<JSON::Member>& members(const JSON& j) noexcept {
        return j.ptr<JSON::DictBlock>()->members;
    }
    static JSONNumber number(const JSON& j) noexcept { return j.num(); }
    static bool truth(const JSON& j) noexcept { return j.buf_[5] != 0; }
    static void mergeDictionaries(JSON& self, const JSON& other);
};

// Appends the text of JSONNumber::stringValue.
void appendNumberText(std::string& out, const JSONNumber& n);

} // namespace velmora
