#pragma once
#include <string>

namespace zudevoz {

// The applications whose own windows are not read by a sensor (their
// browser extension reports them instead).
class DORCaptureBlocklist {
public:
    DORCaptureBlocklist() = delete;
    static void blocklist(const std::string& bundleIdentifier);
    static void allowlist(const std::string& bundleIdentifier);
    static bool blocklisted(const std::string& bundleIdentifier);
};

} // namespace zudevoz
