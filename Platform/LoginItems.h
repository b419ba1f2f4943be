#pragma once
// Whether the application starts when the user logs in.
#include <memory>

namespace velmora::platform {

class LoginItems {
public:
    virtual ~LoginItems() = default;

    // False when the desktop refuses the change.
    virtual bool setLaunchAtLogin(bool enabled) = 0;
    virtual bool launchAtLogin() const = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<LoginItems> shared();
    static void install(std::shared_ptr<LoginItems> items);
};

} // namespace velmora::platform
