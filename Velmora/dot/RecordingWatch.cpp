#include "Velmora/dot/RecordingWatch.h"

namespace velmora::app {

bool isRecordingStarted(const RecordingSessionPtr& session) {
    return session && session->state == RecordingSession::State::started;
}

Cancellable watchRecordingState(const RecordingSessionPtr&, std::function<void()>) {
    // A session's state is fixed while it is published.
    return Cancellable();
}

} // namespace velmora::app
