#pragma once
// The one recorder of meetings. For now only what its watchers read: whether
// a recording session exists.
#include <memory>
#include <string>

#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

struct RecordingSession {
    std::string id;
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
