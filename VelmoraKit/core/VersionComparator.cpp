#include "VelmoraKit/core/VersionComparator.h"

#include <charconv>
#include <string>
#include <vector>

#include "VelmoraKit/core/Log.h"

namespace velmora {
namespace {

// An optional sign, then ASCII digits only, within 64 bits.
std::optional<std::int64_t> readInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace

std::optional<VersionComparator::Parts> VersionComparator::parts(std::string_view version) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= version.size()) {
        auto dot = version.find('.', start);
        if (dot == std::string_view::npos) dot = version.size();
        if (dot > start) pieces.push_back(version.substr(start, dot - start));
        start = dot + 1;
    }
    if (pieces.size() != 3) {
        Log::error("failSemverSplit", [&] {
            return "failed to split given version " + std::string(version) + " into three parts";
        });
        return std::nullopt;
    }
    Parts result{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto value = readInteger(pieces[i]);
        if (!value) return std::nullopt;
        result[i] = *value;
    }
    return result;
}

std::optional<std::strong_ordering> VersionComparator::compare(VersionType type, std::string_view version,
                                                               std::string_view toVersion) {
    auto lhs = parts(version);
    auto rhs = parts(toVersion);
    if (!lhs || !rhs) return std::nullopt;
    auto i = static_cast<std::size_t>(type);
    return (*lhs)[i] <=> (*rhs)[i];
}

std::optional<std::strong_ordering> VersionComparator::compare(std::string_view version,
                                                               std::string_view toVersion) {
    auto lhs = parts(version);
    auto rhs = parts(toVersion);
    if (!lhs || !rhs) return std::nullopt;
    return *lhs <=> *rhs;
}

} // namespace velmora
