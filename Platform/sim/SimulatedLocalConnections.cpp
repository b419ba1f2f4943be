#include "Platform/sim/SimulatedLocalConnections.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedLocalConnections> SimulatedLocalConnections::install() {
    auto connections = std::make_shared<SimulatedLocalConnections>();
    LocalConnections::install(connections);
    std::weak_ptr<SimulatedLocalConnections> weak = connections;
    SimulatedDesktop::shared().registerFacility("localConnections", [weak] {
        if (auto c = weak.lock()) c->reset();
    });
    return connections;
}

std::vector<std::string> SimulatedLocalConnections::clientCommands(std::uint16_t, std::uint16_t clientPort) const {
    std::lock_guard guard(lock_);
    ++lookups_;
    if (auto it = clients_.find(clientPort); it != clients_.end()) return it->second;
    return anyClient_.value_or(std::vector<std::string>{});
}

void SimulatedLocalConnections::setClient(std::uint16_t clientPort, std::vector<std::string> commands) {
    std::lock_guard guard(lock_);
    clients_[clientPort] = std::move(commands);
}

void SimulatedLocalConnections::setAnyClient(std::optional<std::vector<std::string>> commands) {
    std::lock_guard guard(lock_);
    anyClient_ = std::move(commands);
}

int SimulatedLocalConnections::lookups() const {
    std::lock_guard guard(lock_);
    return lookups_;
}

void SimulatedLocalConnections::reset() {
    std::lock_guard guard(lock_);
    clients_.clear();
    anyClient_.reset();
    lookups_ = 0;
}

} // namespace velmora::platform::sim
