#include "Platform/AudioDevices.h"

#include <fmt/format.h>
#include <mutex>

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedAudioDevices.h"

namespace velmora::platform {
namespace audio_devices {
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
} // namespace audio_devices

std::shared_ptr<AudioDevices> AudioDevices::create() {
    std::function<std::shared_ptr<AudioDevices>()> make;
    {
        std::lock_guard guard(audio_devices::factoryLock);
        make = audio_devices::factory();
    }
    return make ? make() : sim::SimulatedAudioSystem::shared().create();
}

void AudioDevices::installFactory(std::function<std::shared_ptr<AudioDevices>()> f) {
    std::lock_guard guard(audio_devices::factoryLock);
    audio_devices::factory() = std::move(f);
}

std::shared_ptr<AudioHardware> AudioHardware::shared() { return audio_devices::hardwareSlot().get(); }
void AudioHardware::install(std::shared_ptr<AudioHardware> hardware) { audio_devices::hardwareSlot().install(std::move(hardware)); }

std::shared_ptr<AudioUnits> AudioUnits::shared() { return audio_devices::unitsSlot().get(); }
void AudioUnits::install(std::shared_ptr<AudioUnits> units) { audio_devices::unitsSlot().install(std::move(units)); }

std::shared_ptr<ScreenCapture> ScreenCapture::shared() { return audio_devices::captureSlot().get(); }
void ScreenCapture::install(std::shared_ptr<ScreenCapture> capture) { audio_devices::captureSlot().install(std::move(capture)); }

std::shared_ptr<MicrophoneAuthorization> MicrophoneAuthorization::shared() { return audio_devices::authorizationSlot().get(); }
void MicrophoneAuthorization::install(std::shared_ptr<MicrophoneAuthorization> authorization) {
    audio_devices::authorizationSlot().install(std::move(authorization));
}

std::string FrameworkError::printed() const {
    return fmt::format("Error Domain={} Code={} \"{}\"", domain, code, description);
}

} // namespace velmora::platform
