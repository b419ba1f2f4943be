#pragma once
// Clicks and key presses in other applications on the simulated desktop:
// tests make the user click or type, and the monitors whose mask holds the
// event's type see it.
#include <map>
#include <mutex>

#include "Platform/GlobalEventMonitors.h"

namespace velmora::platform::sim {

class SimulatedGlobalEventMonitors final : public GlobalEventMonitors {
public:
    // The simulated facility in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedGlobalEventMonitors> current();

    std::optional<Token> addGlobalMonitor(std::uint64_t mask, Handler handler) override;
    void removeMonitor(Token token) override;

    // The user acts in another application; the handlers run on the calling thread.
    void click();
    void pressKey(std::uint16_t keyCode, std::uint64_t modifierFlags = 0);
    void deliver(const GlobalEvent& event);

    int monitorCount() const;
    // While refused, no monitor can be added.
    void setRefused(bool refused);

private:
    mutable std::mutex lock_;
    std::map<Token, std::pair<std::uint64_t, Handler>> monitors_;
    Token next_ = 1;
    bool refused_ = false;
};

} // namespace velmora::platform::sim
