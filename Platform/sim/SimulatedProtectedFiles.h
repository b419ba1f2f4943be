#pragma once
// Protected files of the simulated desktop. Every file is withheld unless the
// simulated permissions grant full disk access (read afresh on each question,
// so a probe process sees what its parent shares). The system's own files
// live in memory: by default the backup settings and the privacy database
// exist, as on every installed system; any other path is read from disk.
#include <map>
#include <mutex>
#include <vector>

#include "Platform/ProtectedFiles.h"

namespace velmora::platform::sim {

class SimulatedProtectedFiles final : public ProtectedFiles {
public:
    static constexpr const char* timeMachinePreferences = "/Library/Preferences/com.apple.TimeMachine.plist";
    static constexpr const char* systemPrivacyDatabase = "/Library/Application Support/com.apple.TCC/TCC.db";

    SimulatedProtectedFiles();
    // Creates one, installs it as `ProtectedFiles::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedProtectedFiles> install();
    // The simulated files in use; installs them when another kind is in use.
    static std::shared_ptr<SimulatedProtectedFiles> current();

    std::optional<std::string> read(const std::filesystem::path& path) const override;
    std::optional<std::filesystem::path> databaseLocation(const std::filesystem::path& path) const override;

    // A file of the system; none removes it.
    void setSystemFile(const std::filesystem::path& path, std::optional<std::string> contents);
    // Every path asked for, in order.
    std::vector<std::filesystem::path> accessed() const;
    // The default system files, nothing asked.
    void reset();

private:
    bool withheld() const;

    mutable std::mutex lock_;
    std::map<std::filesystem::path, std::string> systemFiles_;
    mutable std::vector<std::filesystem::path> accessed_;
};

} // namespace velmora::platform::sim
