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
    make([&](std::size_t i, SharedText&& text) { out[i] = std::move(text); });
    return out;
}

} // namespace velmora
