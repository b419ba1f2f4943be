#include "Velmora/dot/RecordingWatch.h"

namespace velmora::app {

bool isRecordingStarted(const RecordingSessionPtr& session) {
    return session && session->state.value() == RecordingSession::State::started;
}

Cancellable watchRecordingState(const RecordingSessionPtr& session, std::function<void()> changed) {
    if (!session) return Cancellable();
    return session->state.sink(DispatchQueue::main(), [changed = std::move(changed)](const RecordingSession::State&) {
        if (changed) changed();
    });
}

} // namespace velmora::app
