#include "Platform/AudioDevices.h"

#include <fmt/format.h>
#include <mutex>

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedAudioDevices.h"

namespace velmora::platform {
namespace {

std::mutex factoryLock;
std::function<std::shared_ptr<AudioDevices>()>& factory() {
    static std::function<std::shared_ptr<AudioDevices>()> f;
    return f;
}

FacilitySlot<AudioHardware>& hardwareSlot() {
    static FacilitySlot<AudioHardware> s([] { return sim::SimulatedAudioSystem::shared().hardware(); });
    return s;
}

FacilitySlot<AudioUnits>& unitsSlot() {
    static FacilitySlot<AudioUnits> s([] { return sim::SimulatedAudioSystem::shared().units(); });
    return s;
}

FacilitySlot<ScreenCapture>& captureSlot() {
    static FacilitySlot<ScreenCapture> s([] { return sim::SimulatedAudioSystem::shared().screenCapture(); });
    return s;
}

FacilitySlot<MicrophoneAuthorization>& authorizationSlot() {
    static FacilitySlot<MicrophoneAuthorization> s(
        [] { return sim::SimulatedAudioSystem::shared().microphoneAuthorization(); });
    return s;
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

std::shared_ptr<AudioHardware> AudioHardware::shared() { return hardwareSlot().get(); }
void AudioHardware::install(std::shared_ptr<AudioHardware> hardware) { hardwareSlot().install(std::move(hardware)); }

std::shared_ptr<AudioUnits> AudioUnits::shared() { return unitsSlot().get(); }
void AudioUnits::install(std::shared_ptr<AudioUnits> units) { unitsSlot().install(std::move(units)); }

std::shared_ptr<ScreenCapture> ScreenCapture::shared() { return captureSlot().get(); }
void ScreenCapture::install(std::shared_ptr<ScreenCapture> capture) { captureSlot().install(std::move(capture)); }

std::shared_ptr<MicrophoneAuthorization> MicrophoneAuthorization::shared() { return authorizationSlot().get(); }
void MicrophoneAuthorization::install(std::shared_ptr<MicrophoneAuthorization> authorization) {
    authorizationSlot().install(std::move(authorization));
}

std::string FrameworkError::printed() const {
    return fmt::format("Error Domain={} Code={} \"{}\"", domain, code, description);
}

} // namespace velmora::platform
