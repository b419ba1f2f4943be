#pragma once
// The simulated user's library: a home folder (the real one until a test or a
// scenario points it at a fixture folder) and a system release.
//
//   {"userLibrary": {"home": "databases/home", "systemVersion": "12.6"}}
//
// A relative "home" is taken from the scenario file's folder.
#include <mutex>
#include <optional>

#include <QJsonValue>

#include "Platform/UserLibrary.h"

namespace velmora::platform::sim {

class SimulatedUserLibrary final : public UserLibrary {
public:
    // Creates one, installs it as `UserLibrary::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedUserLibrary> install();
    // The simulated library in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedUserLibrary> current();

    std::filesystem::path homeDirectory() const override;
    // "Library/Application Support" in the home folder, as the real system lays it out.
    std::filesystem::path applicationSupportDirectory() const override;
    SystemVersion systemVersion() const override;

    void setHomeDirectory(std::optional<std::filesystem::path> home);
    void setSystemVersion(SystemVersion version);
    // A scenario's "userLibrary" section.
    bool apply(const QJsonValue& section, const std::filesystem::path& baseDirectory, std::string& error);
    void reset();

    // The newest layout the code knows.
    static constexpr SystemVersion defaultVersion{14, 0, 0};

private:
    mutable std::mutex lock_;
    std::optional<std::filesystem::path> home_;
    SystemVersion version_ = defaultVersion;
};

} // namespace velmora::platform::sim
