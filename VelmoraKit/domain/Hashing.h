#pragma once
// Feeds values into one running hash, in order.
#include <cstddef>
#include <functional>
#include <string_view>

namespace velmora {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
inline void hashText(std::size_t& seed, std::string_view text) { hashCombine(seed, std::hash<std::string_view>{}(text)); }

} // namespace velmora
