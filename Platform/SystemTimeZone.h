#pragma once
// The system's time zone (an IANA name such as "Europe/Berlin") and notice
// of its changes.
#include <functional>
#include <memory>
#include <string>

namespace velmora::platform {

class SystemTimeZone {
public:
    virtual ~SystemTimeZone() = default;

    virtual std::string identifier() const = 0;
    // Calls `changed` on the thread that changes the zone, until the token is given back.
    virtual int observeChanges(std::function<void()> changed) = 0;
    virtual void removeObserver(int token) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<SystemTimeZone> shared();
    static void install(std::shared_ptr<SystemTimeZone> zone);
};

} // namespace velmora::platform
