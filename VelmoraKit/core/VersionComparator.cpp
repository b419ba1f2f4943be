#include "VelmoraKit/core/VersionComparator.h"

#include <charconv>
#include <string>
#include <vector>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringHelpers.h"

namespace velmora {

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
        auto value = readInt64(pieces[i]);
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
