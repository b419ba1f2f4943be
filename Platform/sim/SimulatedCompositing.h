#pragma once
// The simulated desktop's compositing: on until a test turns it off.
#include <map>
#include <mutex>

#include "Platform/Compositing.h"

namespace velmora::platform::sim {

class SimulatedCompositing final : public Compositing {
public:
    // The simulated facility in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedCompositing> current();

    bool isActive() const override;
    int observeChanges(std::function<void(bool active)> changed) override;
    void removeObserver(int token) override;

    // Changes the answer and tells the observers, on the calling thread; the same answer again tells no one.
    void setActive(bool active);

private:
    mutable std::mutex lock_;
    bool active_ = true;
    std::map<int, std::function<void(bool)>> observers_;
    int next_ = 1;
};

} // namespace velmora::platform::sim
