#pragma once
// The addresses the help page and the extension buttons open: the help
// page's five links and the browser extension's pages in the Chrome Web
// Store and the Mac App Store. They are deployment values of config.yaml,
// read once on first use; a missing or invalid one is absent, and the button
// that would open it does nothing.
#include <optional>

#include <QUrl>

namespace velmora {
class YamlNode;
}

namespace velmora::app {

struct SupportAddresses {
    std::optional<QUrl> communityInvite;
    std::optional<QUrl> helpPage;
    std::optional<QUrl> supportEmail;
    std::optional<QUrl> coachingBooking;
    std::optional<QUrl> releaseNotes;
    std::optional<QUrl> chromeStore;
    std::optional<QUrl> safariStore;

    // From config.yaml's "support" and "browser_extension" sections. Only a
    // web address (http or https, with a host) or a "mailto:" address with a
    // recipient counts; anything else is left absent.
    static SupportAddresses fromConfig(const YamlNode& support, const YamlNode& browserExtension);
    // One configured text as an address, under those rules.
    static std::optional<QUrl> address(const YamlNode& value);

    // The addresses in use: config.yaml's, read on first use, unless
    // replaced. Main thread only.
    static const SupportAddresses& current();
    // Replaces the addresses in use; none reads config.yaml again on next use (tests).
    static void setCurrent(std::optional<SupportAddresses> addresses);
};

std::optional<QUrl> chromeExtensionStoreURL();
std::optional<QUrl> safariExtensionStoreURL();

enum class SupportLink { communityInvite, helpPage, supportEmail, coachingBooking, releaseNotes };
std::optional<QUrl> supportURL(SupportLink link);

} // namespace velmora::app
