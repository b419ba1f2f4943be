#include "Platform/AudioDevices.h"

#include <mutex>

#include "Platform/sim/SimulatedAudioDevices.h"

namespace velmora::platform {
namespace {

std::mutex factoryLock;
std::function<std::shared_ptr<AudioDevices>()>& factory() {
    static std::function<std::shared_ptr<AudioDevices>()> f;
    return f;
}

} // namespace

std::shared_ptr<AudioDevices> AudioDevices::create() {
    std::function<std::shared_ptr<AudioDevices>()> make;
    {
        std::lock_guard guard(factoryLock);
        make = factory();
    }
    return make ? make() : sim::SimulatedAudioSystem::shared().create();
}

void AudioDevices::installFactory(std::function<std::shared_ptr<AudioDevices>()> f) {
    std::lock_guard guard(factoryLock);
    factory() = std::move(f);
}

} // namespace velmora::platform
