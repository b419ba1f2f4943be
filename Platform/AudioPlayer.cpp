#include "Platform/AudioPlayer.h"

#include <QFileInfo>

#include "Platform/AudioDevices.h"
#include "Platform/FacilitySlot.h"
#include "Platform/MediaModule.h"

namespace velmora::platform {

namespace audio_player {
namespace {

// The machine's players, from the media module.
class MediaFactory final : public AudioPlayer::Factory {
public:
    std::expected<std::unique_ptr<AudioPlayer>, std::string> open(const QUrl& file) override {
        const QFileInfo info(file.toLocalFile());
        if (!file.isLocalFile() || !info.isFile() || !info.isReadable()) return std::unexpected("cannot read " + file.toString().toStdString());
        if (info.size() == 0) return std::unexpected("the file " + info.fileName().toStdString() + " is empty");
        auto module = MediaModule::shared();
        if (!module) return std::unexpected(module.error());
        return (*module)->openAudio(file);
    }
};

FacilitySlot<AudioPlayer::Factory>& slot() {
    static FacilitySlot<AudioPlayer::Factory> s([] { return std::make_shared<MediaFactory>(); });
    return s;
}

} // namespace
} // namespace audio_player

std::optional<std::string> AudioPlayer::desktopOutputDevice() {
    auto hardware = AudioHardware::shared();
    if (!hardware) return std::nullopt;
    const auto id = hardware->propertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice});
    const auto* device = id ? std::get_if<std::uint32_t>(&*id) : nullptr;
    if (!device || *device == kAudioObjectUnknown) return std::nullopt;
    const auto name = hardware->propertyData(*device, {kAudioObjectPropertyName});
    const auto* text = name ? std::get_if<std::string>(&*name) : nullptr;
    return text ? *text : std::string("output device ") + std::to_string(*device);
}

std::expected<std::unique_ptr<AudioPlayer>, std::string> AudioPlayer::open(const QUrl& file) { return factory()->open(file); }
std::shared_ptr<AudioPlayer::Factory> AudioPlayer::factory() { return audio_player::slot().get(); }
void AudioPlayer::install(std::shared_ptr<Factory> factory) { audio_player::slot().install(std::move(factory)); }

} // namespace velmora::platform
