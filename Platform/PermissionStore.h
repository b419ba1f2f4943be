#pragma once
// The desktop's privacy permissions as the running process holds them: trust
// for accessibility, screen capture, full disk access and the microphone.
// Reading never asks the user; `requestAccess` may (the system's prompt);
// `reset` forgets a grant (the user's System Settings keep the only way to
// give one back).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

enum class PrivacyService : std::uint8_t { accessibility, screenCapture, fullDiskAccess, microphone };
// "Accessibility", "ScreenCapture", "SystemPolicyAllFiles", "Microphone": the names the reset takes.
std::string_view rawValue(PrivacyService service);
std::optional<PrivacyService> privacyServiceFromRaw(std::string_view raw);

// The capture device's authorisation scale; `authorized` is 3.
enum class AuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

class PermissionStore {
public:
    virtual ~PermissionStore() = default;

    virtual AuthorizationStatus status(PrivacyService service) const = 0;
    // Forgets what the user decided for `bundleIdentifier`; false when the desktop refuses.
    virtual bool reset(PrivacyService service, const std::string& bundleIdentifier) = 0;
    // Asks the user for access to the microphone or for screen capture; the
    // system answers at once when the user decided before. `answer` (true:
    // granted) runs on another thread, never the caller's.
    virtual void requestAccess(PrivacyService service, std::function<void(bool granted)> answer = {}) = 0;

    bool isGranted(PrivacyService service) const { return status(service) == AuthorizationStatus::authorized; }

    // The store in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<PermissionStore> shared();
    static void install(std::shared_ptr<PermissionStore> store);
};

} // namespace velmora::platform
