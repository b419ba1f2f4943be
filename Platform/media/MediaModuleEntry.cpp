#include <QtGlobal>

#include "Platform/MediaModule.h"
#include "Platform/media/MediaPlayers.h"

namespace velmora::platform {

namespace {

class QtMediaModule final : public MediaModule {
public:
    QtMediaModule() {
        // Debian's GStreamer back end crashes making a player when its plug-ins
        // are missing; the FFmpeg one needs nothing more. Read by Qt Multimedia
        // when the first player is made, unless the user chose already.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
    std::unique_ptr<AudioPlayer> openAudio(const QUrl& file) override { return makeMediaAudioPlayer(file); }
    std::unique_ptr<VideoPlayer> makeVideo() override { return makeMediaVideoPlayer(); }
};

} // namespace

} // namespace velmora::platform

extern "C" __attribute__((visibility("default"))) velmora::platform::MediaModule* VELMORA_MEDIA_ENTRY() {
    // Players may be released during the statics' destruction.
    static auto* module = new velmora::platform::QtMediaModule;
    return module;
}
