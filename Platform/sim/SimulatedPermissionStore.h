#pragma once
// Privacy permissions of the simulated desktop. A scenario sets them with a
// "permissions" section ({"accessibility": true, "microphone": "notDetermined"})
// and changes them with {"event": "setPermission", "permission": "microphone",
// "status": "authorized"}.
//
// A probe runs as a second process, so the state can live in a file that
// child processes read: `shareWithChildProcesses` writes it there and names
// it in $VELMORA_SIM_PERMISSIONS, and a store made in a process that finds
// that variable reads the file on every question.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/PermissionStore.h"

namespace velmora::platform::sim {

class SimulatedPermissionStore final : public PermissionStore {
public:
    static constexpr const char* environmentVariable = "VELMORA_SIM_PERMISSIONS";

    // Every permission not determined; the shared file, when the environment
    // names one. The first one made registers the scenario section and event.
    SimulatedPermissionStore();

    // Creates one and installs it as `PermissionStore::shared()`.
    static std::shared_ptr<SimulatedPermissionStore> install();
    // The simulated store in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedPermissionStore> current();

    AuthorizationStatus status(PrivacyService service) const override;
    bool reset(PrivacyService service, const std::string& bundleIdentifier) override;
    // Recorded; an undecided permission takes the answer set for it (none: it
    // stays undecided, as when the user ignores the prompt).
    void requestAccess(PrivacyService service, std::function<void(bool granted)> answer = {}) override;

    // The microphone's status is the audio system's too (SimulatedAudioSystem).
    void set(PrivacyService service, AuthorizationStatus status);
    // Takes the audio system's change without telling it back.
    void adopt(PrivacyService service, AuthorizationStatus status);
    // The resets asked for, in order.
    std::vector<std::pair<PrivacyService, std::string>> resets() const;
    // What the user answers to the next access requests of `service`.
    void setRequestAnswer(PrivacyService service, std::optional<AuthorizationStatus> answer);
    // How many access requests `service` has had.
    int requests(PrivacyService service) const;
    // Writes the state to `file` (user-only) and names it in the environment
    // that child processes inherit; false when it cannot be written.
    bool shareWithChildProcesses(const std::filesystem::path& file);
    std::optional<std::filesystem::path> sharedFile() const;
    // Every permission not determined, no resets.
    void reset();

    // The scenario's names: "accessibility", "screenRecording", "fullDiskAccess", "microphone".
    static std::optional<PrivacyService> serviceFromScenarioName(const std::string& name);

private:
    std::map<PrivacyService, AuthorizationStatus> readLocked() const;
    void writeLocked();

    mutable std::mutex lock_;
    std::map<PrivacyService, AuthorizationStatus> statuses_;
    std::vector<std::pair<PrivacyService, std::string>> resets_;
    std::map<PrivacyService, AuthorizationStatus> requestAnswers_;
    std::map<PrivacyService, int> requests_;
    std::optional<std::filesystem::path> file_;
};

} // namespace velmora::platform::sim
