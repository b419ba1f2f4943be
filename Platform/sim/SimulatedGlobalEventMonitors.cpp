#include "Platform/sim/SimulatedGlobalEventMonitors.h"

#include <vector>

namespace velmora::platform::sim {

std::shared_ptr<SimulatedGlobalEventMonitors> SimulatedGlobalEventMonitors::current() {
    if (auto s = std::dynamic_pointer_cast<SimulatedGlobalEventMonitors>(GlobalEventMonitors::shared())) return s;
    auto made = std::make_shared<SimulatedGlobalEventMonitors>();
    GlobalEventMonitors::install(made);
    return made;
}

std::optional<GlobalEventMonitors::Token> SimulatedGlobalEventMonitors::addGlobalMonitor(std::uint64_t mask, Handler handler) {
    std::lock_guard g(lock_);
    if (refused_ || !handler) return std::nullopt;
    const auto token = next_++;
    monitors_.emplace(token, std::make_pair(mask, std::move(handler)));
    return token;
}

void SimulatedGlobalEventMonitors::removeMonitor(Token token) {
    std::lock_guard g(lock_);
    monitors_.erase(token);
}

void SimulatedGlobalEventMonitors::click() { deliver({1, 0, 0}); }

void SimulatedGlobalEventMonitors::pressKey(std::uint16_t keyCode, std::uint64_t modifierFlags) { deliver({10, keyCode, modifierFlags}); }

void SimulatedGlobalEventMonitors::deliver(const GlobalEvent& event) {
    std::vector<Handler> handlers;
    {
        std::lock_guard g(lock_);
        for (const auto& [token, monitor] : monitors_) {
            if (event.type < 64 && (monitor.first & (std::uint64_t{1} << event.type))) handlers.push_back(monitor.second);
        }
    }
    for (const auto& h : handlers) h(event);
}

int SimulatedGlobalEventMonitors::monitorCount() const {
    std::lock_guard g(lock_);
    return static_cast<int>(monitors_.size());
}

void SimulatedGlobalEventMonitors::setRefused(bool refused) {
    std::lock_guard g(lock_);
    refused_ = refused;
}

} // namespace velmora::platform::sim
