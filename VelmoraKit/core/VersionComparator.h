#pragma once
// Comparison of "major.minor.patch" version texts, as numbers part by part.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

class VersionComparator {
public:
    enum class VersionType { major, minor, patch };
    using Parts = std::array<std::int64_t, 3>;

    // The three numbers of `version`. Empty pieces between dots are dropped
    // ("1..2.3" is 1, 2, 3). Anything but three pieces logs "failSemverSplit";
    // a piece that is not a decimal integer makes the result absent silently.
    static std::optional<Parts> parts(std::string_view version);

    // Orders the selected part of both versions: less means `version` is lower.
    // Absent when either text is not a version.
    static std::optional<std::strong_ordering> compare(VersionType type, std::string_view version,
                                                       std::string_view toVersion);

    // Orders whole versions, major first, then minor, then patch.
    static std::optional<std::strong_ordering> compare(std::string_view version, std::string_view toVersion);
};

} // namespace velmora
