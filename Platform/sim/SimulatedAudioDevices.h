#pragma once
// The simulated audio system: input devices set by tests, and whether the
// audio system can be reached at all.
#include <mutex>

#include "Platform/AudioDevices.h"

namespace velmora::platform::sim {

class SimulatedAudioSystem {
public:
    // Registered with the simulated desktop on first use.
    static SimulatedAudioSystem& shared();

    void setInputDevices(std::vector<AudioDevice> devices);
    std::vector<AudioDevice> inputDevices() const;
    // While unavailable, `AudioDevices::create()` gives null.
    void setAvailable(bool available);
    void reset();

    std::shared_ptr<AudioDevices> create();

private:
    SimulatedAudioSystem() = default;
    mutable std::mutex lock_;
    std::vector<AudioDevice> inputs_;
    bool available_ = true;
};

} // namespace velmora::platform::sim
