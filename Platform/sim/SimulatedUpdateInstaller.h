#pragma once
// Records the updates it would install; the running program stays as it is.
#include <mutex>
#include <vector>

#include "Platform/UpdateInstaller.h"

namespace velmora::platform::sim {

class SimulatedUpdateInstaller final : public UpdateInstaller {
public:
    struct Installation {
        std::filesystem::path archive;
        std::string version;
        bool relaunch = false;
        bool operator==(const Installation&) const = default;
    };

    // Creates one and installs it as `UpdateInstaller::shared()`.
    static std::shared_ptr<SimulatedUpdateInstaller> install();

    bool install(const std::filesystem::path& archive, const std::string& version, bool relaunch) override;
    std::vector<Installation> installations() const;

private:
    mutable std::mutex lock_;
    std::vector<Installation> installations_;
};

} // namespace velmora::platform::sim
