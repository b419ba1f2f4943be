#include "Velmora/meetings/AudioRecorderManager.h"

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

AudioRecorderManager& AudioRecorderManager::shared() {
    static AudioRecorderManager manager;
    return manager;
}

void AudioRecorderManager::start(MeetingPlatform platform, StartType startType) {
    Log::debug([&] {
        return "audio: start " + std::string(platform.rawValue()) + (startType == StartType::manual ? " manual" : " automatic");
    });
    if (recordingSession.value()) return;
    auto session = std::make_shared<RecordingSession>();
    session->id = VelmoraKit::Util::generateBase62(12);
    session->platform = platform;
    recordingSession.send(session);
}

void AudioRecorderManager::enqueue() {
    auto session = recordingSession.value();
    if (!session) return;
    recordingSession.send(nullptr);
    Log::debug([&] { return "audio: enqueued recording " + session->id; });
}

} // namespace velmora::app
