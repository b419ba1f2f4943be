#pragma once
// The microphone-only recorder: the default microphone straight into the
// session's destination, one AAC stream in an ADTS file at 48 kHz in two
// channels. Used where the meeting application's own audio is not recorded.
// Its operations run on the session's queue, one at a time.
#include <filesystem>
#include <memory>

#include "Velmora/meetings/RecordingSessionProtocol.h"
#include "ZevizizIvovivaz/Basics.h"

namespace velmora::audio {
class InputRecorder;
}

namespace velmora::app {

class MontereyRecordingSession final : public RecordingSessionProtocol {
public:
    // None (logged) when no recorder can be made for the destination.
    static std::unique_ptr<MontereyRecordingSession> create(const std::filesystem::path& destination);
    ~MontereyRecordingSession() override;

    // Fails with "unknownError" when recording does not start.
    std::expected<void, audio::Error> start() override;
    // Never fails.
    std::expected<void, audio::Error> stop() override;
    // Stops, then deletes the file; a failed deletion is the error.
    std::expected<void, audio::Error> discard() override;
    // When the file takes no more sound (a full disk).
    void setOnInterrupted(std::function<void(const audio::Error&)> onInterrupted) override;

    const std::filesystem::path& destination() const { return destination_; }
    // The one format every microphone-only recording is made in.
    static const audio::AudioFileSettings& recordingFormat();

private:
    MontereyRecordingSession() = default;
    std::filesystem::path destination_;
    std::unique_ptr<audio::InputRecorder> recorder_;
};

} // namespace velmora::app
