#pragma once
// What the dot's views follow of the current recording: whether it runs, and
// changes of its state.
#include <functional>
#include <memory>
#include <type_traits>

#include "Velmora/meetings/AudioRecorderManager.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

using RecordingSessionPtr = std::decay_t<decltype(AudioRecorderManager::shared().recordingSession.value())>;

// A session exists and has started.
bool isRecordingStarted(const RecordingSessionPtr& session);
// Calls `changed` on the main queue whenever the session's state changes.
Cancellable watchRecordingState(const RecordingSessionPtr& session, std::function<void()> changed);

} // namespace velmora::app
