#pragma once
// The browsers that carry the browser extension, whether any extension has
// reported in this process, and the user's default web browser. Every
// operation runs on the register's serial queue, synchronously for its caller.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace zudevoz {

class BrowserRegister {
public:
    // Marks that an extension has reported, then records the browser, if given.
    static void add(const std::optional<std::string>& bundleIdentifier);
    // True once an extension has reported in this process (not read from the
    // stored "extension_installed").
    static bool anyExists();
    // True when that browser has registered.
    static bool contains(const std::string& bundleIdentifier);
    // The display name of the application that opens web links.
    static std::optional<std::string> getDefaultBrowser();

    // Replaces the telemetry service as the taker of usage events (tests).
    using UsageRecorder = std::function<void(velmora::telemetry::Command, const std::map<std::string, std::string>&)>;
    static void setUsageRecorder(UsageRecorder recorder);
};

} // namespace zudevoz
