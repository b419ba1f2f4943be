#pragma once
// The one recorder of meetings. For now only what its watchers read: whether
// a recording session exists.
#include <memory>
#include <optional>
#include <string>

#include "VelmoraKit/domain/MeetingPlatform.h"

#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

struct RecordingSession {
    enum class State { initialized, starting, started, stopping, stopped };
    std::string id;
    // What the status item shows of the recording.
    State state = State::started;
    std::optional<MeetingPlatform> platform;
};

class AudioRecorderManager {
public:
    static AudioRecorderManager& shared();

    // Present exactly while a recording session exists.
    CurrentValueSubject<std::shared_ptr<const RecordingSession>> recordingSession{nullptr};

private:
    AudioRecorderManager() = default;
};

} // namespace velmora::app
