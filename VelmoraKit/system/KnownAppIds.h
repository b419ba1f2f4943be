#pragma once
// The desktop applications and system processes the system treats specially,
// one case per bundle identifier. The case's name is the display name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

enum class KnownAppIds : std::uint8_t {
    AppleFinder,
    AppleMail,
    AppleSafari,
    AppleCalendar,
    AppleContacts,
    ApplePages,
    AppleNumbers,
    AppleMessages,
    AppleKeynote,
    AppleNotes,
    AppleSpotlight,
    ApplePreview,
    AppleFaceTime,
    AppleFaceTimeAudioVideoService,
    AppleDock,
    AppleCalculator,
    AppleAppStore,
    ApplePhotoBooth,
    AppleTV,
    MicrosoftWord,
    MicrosoftExcel,
    MicrosoftPowerPoint,
    MicrosoftEdge,
    MicrosoftEdgeBeta,
    MicrosoftTeams,
    MicrosoftTeams2,
    VSCode,
    Velmora,
    VelmoraDev,
    Chrome,
    ChromeBeta,
    Brave,
    BraveBeta,
    Firefox,
    Mighty,
    Opera,
    SafariBroker,
    Arc,
    KeychainAccess,
    Terminal,
    Xcode,
    TextEdit,
    Zoom,
    Slack,
    Login,
    ScreenSaverEngine,
    SystemPreferences,
    NotificationCenterCatalina,
    NotificationCenterBigSur,
    Notion,
    WebKitWebContent,
    Unknown,
    LastPass,
    OnePasswordAgile,
    OnePassword,
    DashLane,
    LocalAuthenticationUIAgent,
    GPGKeychain,
    RememBear,
    RememBearHelper,
    StickyPasswordShell,
    StickyPassword,
    Enpass,
    RoboForm,
    Superhuman,
    WhatsApp,
    Sublime,
};

inline constexpr std::size_t knownAppIdsCount = 67;

// The bundle identifier of a case.
std::string_view rawValue(KnownAppIds app);
// The case's name, e.g. "AppleSafari".
std::string_view caseName(KnownAppIds app);
// The case whose bundle identifier equals `raw` exactly (letter case counts).
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<KnownAppIds> fromRaw<KnownAppIds>(std::string_view raw);
// Every case in table order.
template <class E> std::span<const E> allCases();
template <> std::span<const KnownAppIds> allCases<KnownAppIds>();

// The display name of the known application with this bundle identifier:
// the first case in table order whose identifier matches exactly, else nothing.
std::optional<std::string> getAppName(std::string_view bundleIdentifier);

} // namespace velmora
