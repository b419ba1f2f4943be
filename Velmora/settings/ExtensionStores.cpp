#include "Velmora/settings/ExtensionStores.h"

#include "VelmoraKit/system/Config.h"

namespace velmora::app {

namespace {
std::optional<QUrl> storeURL(const char* key) {
    const auto text = Config::lookup("browser_extension")[key].text();
    if (!text) return std::nullopt;
    QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}
} // namespace

const std::optional<QUrl>& chromeExtensionStoreURL() {
    static const auto* url = new std::optional<QUrl>(storeURL("chrome_store"));
    return *url;
}

const std::optional<QUrl>& safariExtensionStoreURL() {
    static const auto* url = new std::optional<QUrl>(storeURL("safari_store"));
    return *url;
}

} // namespace velmora::app
