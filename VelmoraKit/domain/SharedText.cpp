#include "VelmoraKit/domain/SharedText.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace velmora {

SharedText::Block* SharedText::allocate(std::size_t bytes, std::size_t holders) {
    auto* block = new (::operator new(sizeof(Block) + bytes)) Block{};
    block->holders.store(holders, std::memory_order_relaxed);
    return block;
}

void SharedText::destroy(Block* block) noexcept {
    block->~Block();
    ::operator delete(block);
}

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("SharedText: text too long");
    block_ = allocate(text.size(), 1);
    std::memcpy(block_->bytes(), text.data(), text.size());
    size_ = static_cast<std::uint32_t>(text.size());
}

std::vector<SharedText> SharedTextBlock::make() const {
    std::vector<SharedText> out(texts_.size());
    std::size_t total = 0;
    std::size_t holders = 0;
    for (std::string_view t : texts_) {
        total += t.size();
        holders += t.empty() ? 0 : 1;
    }
    if (holders == 0) return out;
    // Offsets are 32 bits: texts beyond that, never met in one answer, are
    // split over blocks of their own.
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (total > kLimit) {
        const std::size_t half = texts_.size() / 2;
        if (half == 0) return {SharedText(texts_.front())};
        SharedTextBlock first;
        SharedTextBlock second;
        first.texts_.assign(texts_.begin(), texts_.begin() + static_cast<std::ptrdiff_t>(half));
        second.texts_.assign(texts_.begin() + static_cast<std::ptrdiff_t>(half), texts_.end());
        auto a = first.make();
        auto b = second.make();
        for (std::size_t i = 0; i < a.size(); ++i) out[i] = std::move(a[i]);
        for (std::size_t i = 0; i < b.size(); ++i) out[half + i] = std::move(b[i]);
        return out;
    }
    SharedText::Block* block = SharedText::allocate(total, holders);
    char* bytes = block->bytes();
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const std::string_view t = texts_[i];
        if (t.empty()) continue;
        std::memcpy(bytes + offset, t.data(), t.size());
        out[i] = SharedText(block, offset, static_cast<std::uint32_t>(t.size()));
        offset += static_cast<std::uint32_t>(t.size());
    }
    return out;
}

} // namespace velmora
