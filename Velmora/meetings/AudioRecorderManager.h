#pragma once
// The one recorder of meetings. For now what its watchers and the dot read
// and ask: whether a recording session exists, starting one and ending it.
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

    enum class StartType { manual = 0, automatic = 1 };
    // Publishes a new session for the platform unless one exists.
    void start(MeetingPlatform platform, StartType startType);
    // Ends the current session, if any.
    void enqueue();

private:
    AudioRecorderManager() = default;
};

} // namespace velmora::app
