#include "Velmora/app/ExtensionStores.h"

#include "VelmoraKit/system/Config.h"

namespace velmora::app {

namespace {
std::optional<SupportAddresses>& inUse() {
    static auto* addresses = new std::optional<SupportAddresses>;
    return *addresses;
}
} // namespace

std::optional<QUrl> SupportAddresses::address(const YamlNode& value) {
    const auto text = value.text();
    if (!text) return std::nullopt;
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme == "http" || scheme == "https") && !url.host().isEmpty()) return url;
    if (scheme == "mailto" && !url.path().isEmpty()) return url;
    return std::nullopt;
}

SupportAddresses SupportAddresses::fromConfig(const YamlNode& support, const YamlNode& browserExtension) {
    return {address(support["community_invite"]), address(support["help_page"]),     address(support["support_email"]),
            address(support["coaching_booking"]), address(support["release_notes"]), address(browserExtension["chrome_store"]),
            address(browserExtension["safari_store"])};
}

const SupportAddresses& SupportAddresses::current() {
    auto& addresses = inUse();
    if (!addresses) addresses = fromConfig(Config::lookup("support"), Config::lookup("browser_extension"));
    return *addresses;
}

void SupportAddresses::setCurrent(std::optional<SupportAddresses> addresses) { inUse() = std::move(addresses); }

std::optional<QUrl> chromeExtensionStoreURL() { return SupportAddresses::current().chromeStore; }

std::optional<QUrl> safariExtensionStoreURL() { return SupportAddresses::current().safariStore; }

std::optional<QUrl> supportURL(SupportLink link) {
    const auto& a = SupportAddresses::current();
    switch (link) {
    case SupportLink::communityInvite: return a.communityInvite;
    case SupportLink::helpPage: return a.helpPage;
    case SupportLink::supportEmail: return a.supportEmail;
    case SupportLink::coachingBooking: return a.coachingBooking;
    case SupportLink::releaseNotes: return a.releaseNotes;
    }
    return std::nullopt;
}

} // namespace velmora::app
