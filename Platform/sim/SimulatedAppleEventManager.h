#pragma once
// The application's event handlers, and a way for tests and scenarios to send
// events to them: {"event": "openURL", "url": "velmora://memory"} delivers a
// URL-open event ("url" left out: an event without its direct object; a value
// that is not text: a direct object without text).
#include <map>
#include <mutex>
#include <utility>

#include "Platform/AppleEventManager.h"

namespace velmora::platform::sim {

class SimulatedAppleEventManager final : public AppleEventManager {
public:
    // The first one made registers the scenario event.
    SimulatedAppleEventManager();
    // Creates one and installs it as `AppleEventManager::shared()`.
    static std::shared_ptr<SimulatedAppleEventManager> install();
    // The simulated manager in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedAppleEventManager> current();

    void setEventHandler(Handler handler, std::uint32_t eventClass, std::uint32_t eventID) override;

    // Runs the handler of the event's class and ID on the calling thread; false when there is none.
    bool deliver(const AppleEvent& event);
    // How many times a handler was set for that class and ID.
    int registrations(std::uint32_t eventClass, std::uint32_t eventID) const;

private:
    mutable std::mutex lock_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Handler> handlers_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> registrations_;
};

} // namespace velmora::platform::sim
