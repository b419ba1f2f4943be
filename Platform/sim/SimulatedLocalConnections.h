#pragma once
// The owners of loopback connections as a test declares them: by the client's
// port, or one owner for every client without its own.
#include <map>
#include <mutex>
#include <optional>

#include "Platform/LocalConnections.h"

namespace velmora::platform::sim {

class SimulatedLocalConnections final : public LocalConnections {
public:
    // Creates one, installs it as `LocalConnections::shared()` and registers
    // it with the simulated desktop.
    static std::shared_ptr<SimulatedLocalConnections> install();

    std::vector<std::string> clientCommands(std::uint16_t serverPort, std::uint16_t clientPort) const override;

    void setClient(std::uint16_t clientPort, std::vector<std::string> commands);
    // Every client port without an entry of its own; none: nobody.
    void setAnyClient(std::optional<std::vector<std::string>> commands);
    // How many look-ups were made.
    int lookups() const;
    void reset();

private:
    mutable std::mutex lock_;
    std::map<std::uint16_t, std::vector<std::string>> clients_;
    std::optional<std::vector<std::string>> anyClient_;
    mutable int lookups_ = 0;
};

} // namespace velmora::platform::sim
