#pragma once
// The browsers that carry the browser extension: whether any extension has
// reported in this process, which browser and which system window each
// extension instance reports from (matched by window title and cached), and
// the browsers whose pages now come only from their extension.
//
// Every operation but getDefaultBrowser() runs synchronously on the
// register's serial ".BrowserRegister" queue; never call one from there.
// Registering a browser waits on the DOR manager's queue while holding the
// register's (always in that order).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace zudevoz {

class BrowserRegister {
public:
    // Marks that an extension has reported, then records the browser, if given.
    // Only a known browser is recorded: anything else could switch off the
    // capture of an ordinary application.
    static void add(const std::optional<std::string>& bundleIdentifier);
    static void setAnyExists(bool value);
    // True once an extension has reported in this process (not read from the
    // stored "extension_installed").
    static bool anyExists();
    // True when that browser has registered.
    static bool contains(const std::string& bundleIdentifier);
    static void remove(const std::string& bundleIdentifier);
    // Whether the frontmost application is a registered browser.
    static bool anyFocused();

    // The browser an extension runs in, and the system window of one of its
    // windows, found by the window title it reports and cached.
    static std::optional<std::string> bid(const std::string& extensionId, const std::string& windowTitle);
    static std::optional<std::uint32_t> wid(const std::string& extensionId, const std::string& windowTitle,
                                            const std::optional<std::string>& browserWindowId);
    // What a request taught directly. A bundle identifier that is not a known
    // browser is not stored.
    static void setKnownBundleId(const std::string& extensionId, const std::string& bundleId);
    static void setKnownWindowId(const std::string& extensionId, const std::string& browserWindowId, std::uint32_t nativeWindowId);
    // Forgets every extension window mapped to that system window.
    static void removeWIDIfExists(std::uint32_t windowId);

    // The display name of the application that opens web links.
    static std::optional<std::string> getDefaultBrowser();

    // A browser the extension can run in: its bundle identifier, or the name
    // of its running application, holds one of the browsers' names.
    static bool isKnownBrowser(std::string_view bundleIdentifier);

    // How many extension instances and extension windows are remembered; the
    // oldest is forgotten first. Extension ids come from requests, so an
    // unbounded table would let any local client grow it forever.
    static constexpr std::size_t maxKnownExtensions = 64;
    static constexpr std::size_t maxKnownWindows = 1024;

    // Replaces the telemetry service as the taker of usage events (tests).
    using UsageRecorder = std::function<void(velmora::telemetry::Command, const std::map<std::string, std::string>&)>;
    static void setUsageRecorder(UsageRecorder recorder);
    // Tests: how many extension instances and windows are remembered.
    static std::pair<std::size_t, std::size_t> cacheSizesForTesting();
};

} // namespace zudevoz
