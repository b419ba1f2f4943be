#include "VelmoraKit/system/KnownAppIds.h"

#include <array>

#ifndef VELMORA_BUNDLE_ID
#define VELMORA_BUNDLE_ID "com.velmora.app"
#endif

namespace velmora {
namespace {

struct Entry {
    KnownAppIds app;
    std::string_view name;
    std::string_view bundleIdentifier;
};

// The application's own identifier, and its development build's beside it.
constexpr std::array<Entry, knownAppIdsCount> table = {{
    {KnownAppIds::AppleFinder, "AppleFinder", "com.apple.finder"},
    {KnownAppIds::AppleMail, "AppleMail", "com.apple.mail"},
    {KnownAppIds::AppleSafari, "AppleSafari", "com.apple.Safari"},
    {KnownAppIds::AppleCalendar, "AppleCalendar", "com.apple.iCal"},
    {KnownAppIds::AppleContacts, "AppleContacts", "com.apple.AddressBook"},
    {KnownAppIds::ApplePages, "ApplePages", "com.apple.iWork.Pages"},
    {KnownAppIds::AppleNumbers, "AppleNumbers", "com.apple.iWork.Numbers"},
    {KnownAppIds::AppleMessages, "AppleMessages", "com.apple.MobileSMS"},
    {KnownAppIds::AppleKeynote, "AppleKeynote", "com.apple.iWork.Keynote"},
    {KnownAppIds::AppleNotes, "AppleNotes", "com.apple.Notes"},
    {KnownAppIds::AppleSpotlight, "AppleSpotlight", "com.apple.Spotlight"},
    {KnownAppIds::ApplePreview, "ApplePreview", "com.apple.Preview"},
    {KnownAppIds::AppleFaceTime, "AppleFaceTime", "com.apple.FaceTime"},
    {KnownAppIds::AppleFaceTimeAudioVideoService, "AppleFaceTimeAudioVideoService", "com.apple.avconferenced"},
    {KnownAppIds::AppleDock, "AppleDock", "com.apple.dock"},
    {KnownAppIds::AppleCalculator, "AppleCalculator", "com.apple.calculator"},
    {KnownAppIds::AppleAppStore, "AppleAppStore", "com.apple.AppStore"},
    {KnownAppIds::ApplePhotoBooth, "ApplePhotoBooth", "com.apple.PhotoBooth"},
    {KnownAppIds::AppleTV, "AppleTV", "com.apple.TV"},
    {KnownAppIds::MicrosoftWord, "MicrosoftWord", "com.microsoft.Word"},
    {KnownAppIds::MicrosoftExcel, "MicrosoftExcel", "com.microsoft.Excel"},
    {KnownAppIds::MicrosoftPowerPoint, "MicrosoftPowerPoint", "com.microsoft.Powerpoint"},
    {KnownAppIds::MicrosoftEdge, "MicrosoftEdge", "com.microsoft.edgemac"},
    {KnownAppIds::MicrosoftEdgeBeta, "MicrosoftEdgeBeta", "com.microsoft.edgemac.Beta"},
    {KnownAppIds::MicrosoftTeams, "MicrosoftTeams", "com.microsoft.teams"},
    {KnownAppIds::MicrosoftTeams2, "MicrosoftTeams2", "com.microsoft.teams2"},
    {KnownAppIds::VSCode, "VSCode", "com.microsoft.VSCode"},
    {KnownAppIds::Velmora, "Velmora", VELMORA_BUNDLE_ID},
    {KnownAppIds::VelmoraDev, "VelmoraDev", VELMORA_BUNDLE_ID ".dev"},
    {KnownAppIds::Chrome, "Chrome", "com.google.Chrome"},
    {KnownAppIds::ChromeBeta, "ChromeBeta", "com.google.Chrome.beta"},
    {KnownAppIds::Brave, "Brave", "com.brave.Browser"},
    {KnownAppIds::BraveBeta, "BraveBeta", "com.brave.Browser.beta"},
    {KnownAppIds::Firefox, "Firefox", "org.mozilla.firefox"},
    {KnownAppIds::Mighty, "Mighty", "com.mighty.app"},
    {KnownAppIds::Opera, "Opera", "com.operasoftware.Opera"},
    {KnownAppIds::SafariBroker, "SafariBroker", "com.apple.Safari.SandboxBroker"},
    {KnownAppIds::Arc, "Arc", "company.thebrowser.Browser"},
    {KnownAppIds::KeychainAccess, "KeychainAccess", "com.apple.keychainaccess"},
    {KnownAppIds::Terminal, "Terminal", "com.apple.Terminal"},
    {KnownAppIds::Xcode, "Xcode", "com.apple.dt.Xcode"},
    {KnownAppIds::TextEdit, "TextEdit", "com.apple.TextEdit"},
    {KnownAppIds::Zoom, "Zoom", "us.zoom.xos"},
    {KnownAppIds::Slack, "Slack", "com.tinyspeck.slackmacgap"},
    {KnownAppIds::Login, "Login", "com.apple.loginwindow"},
    {KnownAppIds::ScreenSaverEngine, "ScreenSaverEngine", "com.apple.ScreenSaver.Engine"},
    {KnownAppIds::SystemPreferences, "SystemPreferences", "com.apple.systempreferences"},
    {KnownAppIds::NotificationCenterCatalina, "NotificationCenterCatalina", "com.apple.notificationcenterui"},
    {KnownAppIds::NotificationCenterBigSur, "NotificationCenterBigSur", "com.apple.UserNotificationCenter"},
    {KnownAppIds::Notion, "Notion", "notion.id"},
    {KnownAppIds::WebKitWebContent, "WebKitWebContent", "com.apple.WebKit.WebContent"},
    {KnownAppIds::Unknown, "Unknown", "velmora_unknown"},
    {KnownAppIds::LastPass, "LastPass", "com.lastpass.LastPass"},
    {KnownAppIds::OnePasswordAgile, "OnePasswordAgile", "com.agilebits.onepassword7"},
    {KnownAppIds::OnePassword, "OnePassword", "com.1password.1password"},
    {KnownAppIds::DashLane, "DashLane", "com.dashlane.dashlanephonefinal"},
    {KnownAppIds::LocalAuthenticationUIAgent, "LocalAuthenticationUIAgent", "com.apple.LocalAuthentication.UIAgent"},
    {KnownAppIds::GPGKeychain, "GPGKeychain", "org.gpgtools.gpgkeychain"},
    {KnownAppIds::RememBear, "RememBear", "com.tunnelbear.remembear.RememBearOSX"},
    {KnownAppIds::RememBearHelper, "RememBearHelper", "com.tunnelbear.remembear.RememBearHelper"},
    {KnownAppIds::StickyPasswordShell, "StickyPasswordShell", "com.stickypassword.Sticky-Password-Shell"},
    {KnownAppIds::StickyPassword, "StickyPassword", "com.stickypassword.Sticky-Password"},
    {KnownAppIds::Enpass, "Enpass", "in.sinew.Enpass-Desktop"},
    {KnownAppIds::RoboForm, "RoboForm", "com.sibersystems.RoboFormMac"},
    {KnownAppIds::Superhuman, "Superhuman", "com.superhuman.electron"},
    {KnownAppIds::WhatsApp, "WhatsApp", "net.whatsapp.WhatsApp"},
    {KnownAppIds::Sublime, "Sublime", "com.sublimetext.4"},
}};

constexpr std::array<KnownAppIds, knownAppIdsCount> cases = [] {
    std::array<KnownAppIds, knownAppIdsCount> out{};
    for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i].app;
    return out;
}();

constexpr bool inDeclarationOrder() {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].app) != i) return false;
    }
    return true;
}
static_assert(inDeclarationOrder(), "the table must follow the enumeration");

} // namespace

std::string_view rawValue(KnownAppIds app) { return table[static_cast<std::size_t>(app)].bundleIdentifier; }

std::string_view caseName(KnownAppIds app) { return table[static_cast<std::size_t>(app)].name; }

template <> std::optional<KnownAppIds> fromRaw<KnownAppIds>(std::string_view raw) {
    for (const auto& e : table) {
        if (e.bundleIdentifier == raw) return e.app;
    }
    return std::nullopt;
}

template <> std::span<const KnownAppIds> allCases<KnownAppIds>() { return cases; }

std::optional<std::string> getAppName(std::string_view bundleIdentifier) {
    auto app = fromRaw<KnownAppIds>(bundleIdentifier);
    if (!app) return std::nullopt;
    return std::string(caseName(*app));
}

} // namespace velmora
