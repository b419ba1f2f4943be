#pragma once
// The browser extension's pages in the Chrome Web Store and the Mac App
// Store: deployment values of config.yaml's "browser_extension" section,
// read once on first use. Absent when the configuration names none.
#include <optional>

#include <QUrl>

namespace velmora::app {

const std::optional<QUrl>& chromeExtensionStoreURL();
const std::optional<QUrl>& safariExtensionStoreURL();

} // namespace velmora::app
