#pragma once
// The simulated desktop's time zone: the machine's own until a test or a
// scenario changes it ({"event": "setTimeZone", "identifier": "Asia/Tokyo"}).
#include <map>
#include <mutex>

#include "Platform/SystemTimeZone.h"

namespace velmora::platform::sim {

class SimulatedSystemTimeZone final : public SystemTimeZone {
public:
    // The first one made registers the scenario event.
    SimulatedSystemTimeZone();
    // The simulated zone in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedSystemTimeZone> current();

    std::string identifier() const override;
    int observeChanges(std::function<void()> changed) override;
    void removeObserver(int token) override;

    // Changes the zone and tells the observers, on the calling thread.
    void setIdentifier(const std::string& identifier);

private:
    mutable std::mutex lock_;
    std::string identifier_;
    std::map<int, std::function<void()>> observers_;
    int next_ = 1;
};

} // namespace velmora::platform::sim
