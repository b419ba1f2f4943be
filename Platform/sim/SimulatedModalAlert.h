#pragma once
// Alerts held in memory: each shown alert waits, serving the main thread's
// events, until a test or the control channel dismisses it.
#include <mutex>
#include <vector>

#include "Platform/ModalAlert.h"

namespace velmora::platform::sim {

class SimulatedModalAlert final : public ModalAlert {
public:
    // Creates one, installs it as `ModalAlert::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedModalAlert> install();
    // The simulated facility in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedModalAlert> current();

    void runModal(const AlertRequest& request) override;

    // Dismisses the alert on screen, or the next one shown when none is.
    void dismiss();
    bool isShowing() const;
    // Every alert shown so far, in order.
    std::vector<AlertRequest> shown() const;
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<AlertRequest> shown_;
    bool showing_ = false;
    int dismissals_ = 0;
};

} // namespace velmora::platform::sim
