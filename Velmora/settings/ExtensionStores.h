#pragma once
// The browser extension's pages in the Chrome Web Store and the Mac App
// Store, and the help page's addresses: deployment values of config.yaml,
// read once on first use. Absent when the configuration names none or an
// invalid one.
#include <optional>

#include <QUrl>

namespace velmora::app {

const std::optional<QUrl>& chromeExtensionStoreURL();
const std::optional<QUrl>& safariExtensionStoreURL();

// The help page's addresses: config.yaml's "support" section, read once.
enum class SupportLink { communityInvite, helpPage, supportEmail, coachingBooking, releaseNotes };
const std::optional<QUrl>& supportURL(SupportLink link);

} // namespace velmora::app
