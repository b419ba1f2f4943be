#pragma once
// Puts a downloaded and verified update in place of the running application
// and starts the new version.
#include <filesystem>
#include <memory>
#include <string>

namespace velmora::platform {

class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;

    // `archive` holds the new version; `relaunch` starts it once installed.
    // False when the update could not be put in place.
    virtual bool install(const std::filesystem::path& archive, const std::string& version, bool relaunch) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<UpdateInstaller> shared();
    static void install(std::shared_ptr<UpdateInstaller> installer);
};

} // namespace velmora::platform
