#pragma once
// Which processes hold the other end of a TCP connection made to one of our
// loopback servers, so that a local server can tell which application is
// talking to it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::platform {

class LocalConnections {
public:
    virtual ~LocalConnections() = default;

    // The command lines (program path first, arguments after blanks) of the
    // processes holding the client end, 127.0.0.1:clientPort, of an
    // established connection to 127.0.0.1:serverPort; empty when none is found.
    virtual std::vector<std::string> clientCommands(std::uint16_t serverPort, std::uint16_t clientPort) const = 0;

    // This machine's connections unless another is installed.
    static std::shared_ptr<LocalConnections> shared();
    static void install(std::shared_ptr<LocalConnections> connections);
};

} // namespace velmora::platform
