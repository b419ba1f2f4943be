#pragma once
// What the desktop keeps about the running application itself: whether it
// shows in the Dock and application switcher (its activation policy) and the
// properties of its connection to the window server.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Workspace.h"

namespace velmora::platform {

class SharedApplication {
public:
    virtual ~SharedApplication() = default;

    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual std::optional<ActivationPolicy> activationPolicy() const = 0;
    // A property of the default window-server connection ("SetsCursorInBackground").
    virtual void setConnectionProperty(const std::string& key, bool value) = 0;
    // Whether this application is the active one (the user works in it).
    virtual bool isActive() const = 0;
    // Makes this application the active one, even while another is (ignoring other applications).
    virtual void activate() = 0;
    // The system's alert sound, for input the application refuses.
    virtual void beep() = 0;
    // Asks the application to end in an orderly way, as when the user quits.
    virtual void terminate() = 0;
    // `changed` runs, on the thread that makes the change, each time that
    // changes; the token is for removeActiveObserver.
    virtual int addActiveObserver(std::function<void(bool active)> changed) = 0;
    virtual void removeActiveObserver(int token) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<SharedApplication> shared();
    static void install(std::shared_ptr<SharedApplication> application);
};

} // namespace velmora::platform
