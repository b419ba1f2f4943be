#pragma once
// Modal alerts: a message the user must dismiss before the program goes on.
// The application installs one that shows a real alert; the simulated one
// records what was shown and is dismissed by tests or the control channel.
#include <memory>
#include <string>

namespace velmora::platform {

struct AlertRequest {
    std::string messageText;
    std::string informativeText;
    // The window level the alert floats at (3: above ordinary windows).
    int windowLevel = 0;
    bool operator==(const AlertRequest&) const = default;
};

class ModalAlert {
public:
    virtual ~ModalAlert() = default;
    // On the main thread; returns once the user has dismissed the alert. The
    // main thread's events keep being handled meanwhile.
    virtual void runModal(const AlertRequest& request) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<ModalAlert> shared();
    // Null brings the default back on next use.
    static void install(std::shared_ptr<ModalAlert> alert);
};

} // namespace velmora::platform
