#pragma once
// The application or service a recorded meeting took place in. Reached as
// `Meeting::Platform`; its JSON form is the raw value.
//
//   auto platform = Meeting::Platform::with(bundleIdentifier).value_or(Meeting::Platform::all);
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "VelmoraKit/core/JSON.h"

namespace velmora {

class MeetingPlatform {
public:
    enum Case : std::uint8_t {
        all,
        zoom,
        brave,
        brave_beta,
        google_chrome,
        google_chrome_beta,
        microsoft_edge,
        microsoft_edge_beta,
        apple_safari,
        slack,
        facetime,
        microsoft_teams,
        microsoft_teams2,
        whatsapp,
        arc,
        gmeet,
    };
    static constexpr std::size_t caseCount = 16;

    constexpr MeetingPlatform(Case value) noexcept : value_(value) {}
    constexpr Case value() const noexcept { return value_; }

    // Exact, case-sensitive.
    static std::optional<MeetingPlatform> fromRaw(std::string_view rawValue);
    static const std::array<MeetingPlatform, caseCount>& allCases();
    // The first case, in allCases order, whose bundle identifier equals the
    // text exactly; `all` and `gmeet` are never found.
    static std::optional<MeetingPlatform> with(std::string_view bundleIdentifier);

    std::string_view rawValue() const noexcept;
    std::string_view fullName() const noexcept;
    std::optional<std::string_view> bundleIdentifier() const noexcept;
    // Names of the application's images for this platform.
    std::string_view iconName() const noexcept;
    std::string_view placeholderName() const noexcept;
    // The image file, looked up afresh on every call in the application's
    // images, falling back to "generic-platform" / "all_audio_placeholder".
    // Absent only when even the fallback is not shipped.
    std::optional<std::filesystem::path> icon() const;
    std::optional<std::filesystem::path> placeholder() const;

    static std::expected<MeetingPlatform, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const { return JSON(rawValue()); }

    friend constexpr bool operator==(MeetingPlatform a, MeetingPlatform b) noexcept { return a.value_ == b.value_; }

private:
    Case value_;
};

} // namespace velmora

template <> struct std::hash<velmora::MeetingPlatform> {
    std::size_t operator()(velmora::MeetingPlatform p) const noexcept {
        return std::hash<std::string_view>{}(p.rawValue());
    }
};
