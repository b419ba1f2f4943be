#include "Platform/sim/SimulatedAudioDevices.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {
namespace {

// Reads the simulated system live, so devices plugged in later are seen.
class SimulatedAudioDevices final : public AudioDevices {
public:
    std::vector<AudioDevice> allInputDevices() const override { return SimulatedAudioSystem::shared().inputDevices(); }
};

} // namespace

SimulatedAudioSystem& SimulatedAudioSystem::shared() {
    static SimulatedAudioSystem* system = [] {
        auto* s = new SimulatedAudioSystem();
        SimulatedDesktop::shared().registerFacility("AudioDevices", [s] { s->reset(); });
        return s;
    }();
    return *system;
}

void SimulatedAudioSystem::setInputDevices(std::vector<AudioDevice> devices) {
    std::lock_guard guard(lock_);
    inputs_ = std::move(devices);
}

std::vector<AudioDevice> SimulatedAudioSystem::inputDevices() const {
    std::lock_guard guard(lock_);
    return inputs_;
}

void SimulatedAudioSystem::setAvailable(bool available) {
    std::lock_guard guard(lock_);
    available_ = available;
}

void SimulatedAudioSystem::reset() {
    std::lock_guard guard(lock_);
    inputs_.clear();
    available_ = true;
}

std::shared_ptr<AudioDevices> SimulatedAudioSystem::create() {
    {
        std::lock_guard guard(lock_);
        if (!available_) return nullptr;
    }
    return std::make_shared<SimulatedAudioDevices>();
}

} // namespace velmora::platform::sim
