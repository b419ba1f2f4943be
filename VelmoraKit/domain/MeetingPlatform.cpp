#include "VelmoraKit/domain/MeetingPlatform.h"

#include "Platform/Bundle.h"

namespace velmora {

namespace {

struct Row {
    std::string_view raw;
    std::string_view fullName;
    std::string_view bundleIdentifier; // empty: none
    std::string_view icon;
    std::string_view placeholder;
};

constexpr std::string_view genericIcon = "generic-platform";
constexpr std::string_view genericPlaceholder = "all_audio_placeholder";

constexpr std::array<Row, MeetingPlatform::caseCount> rows{{
    {"all", "All Audio", "", genericIcon, genericPlaceholder},
    {"zoom", "Zoom", "us.zoom.xos", "zoom", "zoom_placeholder"},
    {"brave", "Brave", "com.brave.Browser", "brave", "brave_placeholder"},
    {"brave_beta", "Brave Beta", "com.brave.Browser.beta", "brave", "brave_placeholder"},
    {"google_chrome", "Google Chrome", "com.google.Chrome", "chrome", "chrome_placeholder"},
    {"google_chrome_beta", "Google Chrome Beta", "com.google.Chrome.beta", "chrome", "chrome_placeholder"},
    {"microsoft_edge", "Microsoft Edge", "com.microsoft.edgemac", "microsoft_edge", "microsoft_edge_placeholder"},
    {"microsoft_edge_beta", "Microsoft Edge Beta", "com.microsoft.edgemac.Beta", "microsoft_edge",
     "microsoft_edge_placeholder"},
    {"apple_safari", "Safari", "com.apple.Safari", "safari", "safari_placeholder"},
    {"slack", "Slack", "com.tinyspeck.slackmacgap", "slack", "slack_placeholder"},
    {"facetime", "FaceTime", "com.apple.avconferenced", "facetime", "facetime_placeholder"},
    {"microsoft_teams", "Microsoft Teams", "com.microsoft.teams", "microsoft_teams", "microsoft_teams_placeholder"},
    {"microsoft_teams2", "Microsoft Teams", "com.microsoft.teams2", "microsoft_teams", "microsoft_teams_placeholder"},
    {"whatsapp", "WhatsApp", "net.whatsapp.WhatsApp", "whatsapp", "whatsapp_placeholder"},
    {"arc", "Arc", "company.thebrowser.Browser", genericIcon, genericPlaceholder},
    {"gmeet", "Google Meet", "", "gmeet", "google_meet_placeholder"},
}};

const Row& row(MeetingPlatform p) { return rows[static_cast<std::size_t>(p.value())]; }

std::optional<std::filesystem::path> namedImage(std::string_view name) {
    const auto dir = platform::Bundle::resourcesDirectory();
    if (!dir) return std::nullopt;
    std::filesystem::path file = *dir / "images" / (std::string(name) + ".png");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

std::optional<std::filesystem::path> imageWithFallback(std::string_view name, std::string_view fallback) {
    if (auto found = namedImage(name)) return found;
    return namedImage(fallback);
}

} // namespace

std::optional<MeetingPlatform> MeetingPlatform::fromRaw(std::string_view rawValue) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].raw == rawValue) return MeetingPlatform(static_cast<Case>(i));
    }
    return std::nullopt;
}

const std::array<MeetingPlatform, MeetingPlatform::caseCount>& MeetingPlatform::allCases() {
    static const std::array<MeetingPlatform, caseCount> cases = [] {
        std::array<MeetingPlatform, caseCount> out{all, all, all, all, all, all, all, all,
                                                    all, all, all, all, all, all, all, all};
        for (std::size_t i = 0; i < caseCount; ++i) out[i] = MeetingPlatform(static_cast<Case>(i));
        return out;
    }();
    return cases;
}

std::optional<MeetingPlatform> MeetingPlatform::with(std::string_view bundleIdentifier) {
    for (MeetingPlatform p : allCases()) {
        const auto id = p.bundleIdentifier();
        if (id && *id == bundleIdentifier) return p;
    }
    return std::nullopt;
}

std::string_view MeetingPlatform::rawValue() const noexcept { return row(*this).raw; }
std::string_view MeetingPlatform::fullName() const noexcept { return row(*this).fullName; }
std::optional<std::string_view> MeetingPlatform::bundleIdentifier() const noexcept {
    const auto id = row(*this).bundleIdentifier;
    if (id.empty()) return std::nullopt;
    return id;
}
std::string_view MeetingPlatform::iconName() const noexcept { return row(*this).icon; }
std::string_view MeetingPlatform::placeholderName() const noexcept { return row(*this).placeholder; }

std::optional<std::filesystem::path> MeetingPlatform::icon() const {
    return imageWithFallback(iconName(), genericIcon);
}
std::optional<std::filesystem::path> MeetingPlatform::placeholder() const {
    return imageWithFallback(placeholderName(), genericPlaceholder);
}

std::expected<MeetingPlatform, JSONError> MeetingPlatform::fromJSON(const JSON& json) {
    if (json.type() != JSON::Type::string) return std::unexpected(json.error().value_or(JSONError::wrongType));
    if (auto p = fromRaw(json.stringView())) return *p;
    return std::unexpected(JSONError::wrongType);
}

} // namespace velmora
