#include "Velmora/settings/ExtensionStores.h"

#include "VelmoraKit/system/Config.h"

namespace velmora::app {

namespace {
std::optional<QUrl> configuredURL(const char* section, const char* key) {
    const auto text = Config::lookup(section)[key].text();
    if (!text) return std::nullopt;
    QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}
std::optional<QUrl> storeURL(const char* key) { return configuredURL("browser_extension", key); }
} // namespace

const std::optional<QUrl>& chromeExtensionStoreURL() {
    static const auto* url = new std::optional<QUrl>(storeURL("chrome_store"));
    return *url;
}

const std::optional<QUrl>& safariExtensionStoreURL() {
    static const auto* url = new std::optional<QUrl>(storeURL("safari_store"));
    return *url;
}

const std::optional<QUrl>& supportURL(SupportLink link) {
    static const auto* urls = new std::optional<QUrl>[5]{
        configuredURL("support", "community_invite"), configuredURL("support", "help_page"), configuredURL("support", "support_email"),
        configuredURL("support", "coaching_booking"), configuredURL("support", "release_notes")};
    return urls[int(link)];
}

} // namespace velmora::app
