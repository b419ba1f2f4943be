#pragma once
// The one owner of the current meeting recording. Every road that starts or
// ends a recording goes through it: it checks the permissions a recording
// needs, creates the `RecordingSession`, starts it, and hands it on to be
// discarded or enqueued. It publishes the current session and why the last
// start failed.
//
// Every operation returns at once; its work runs on the manager's serial
// queue, which changes the published values on the main queue and waits for
// that. So none of them may be called from the manager's queue while the main
// queue waits for it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Velmora/meetings/RecordingSession.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/domain/MeetingPlatform.h"

namespace velmora::app {

class AudioRecorderManager {
public:
    using StartType = RecordingSession::StartType;
    enum class AudioError { microphonePermissionNotGranted, fullDiskAccessNotGranted, screenRecordingNotGranted, unknownError };
    static std::string_view caseName(AudioError error);

    static AudioRecorderManager& shared();

    // The recording in progress, or stopped but not yet handed on.
    CurrentValueSubject<std::shared_ptr<RecordingSession>> recordingSession{nullptr};
    // Why the last start failed; cleared only when the microphone prompt is granted.
    CurrentValueSubject<std::optional<AudioError>> error{std::nullopt};
    // Why the last recording stopped on its own (a full disk), once it is
    // unpublished; cleared when the next one is published. Main queue.
    CurrentValueSubject<std::optional<std::string>> interruption{std::nullopt};

    // Nothing when a session is published.
    void start(MeetingPlatform platform, RecordingSession::StartType startType);
    // Stops capture; the session stays published (for naming, say).
    void stop();
    // Unpublishes the session, then throws it away.
    void discard();
    // The same, returning once the recording is gone (off the main thread; the
    // process is about to end).
    void discardAndWait();
    // Unpublishes the session, then stops it and hands it to the upload queue.
    void enqueue();
    // A session reached its limit; unpublished when it is the current one.
    void onRecordingOverLimit(const std::string& id);

    DispatchQueue& queue() { return queue_; }
    // Waits until the work queued so far has run. Never on the main thread:
    // that work waits for the main queue.
    void waitUntilIdle();

    // Tests: how sessions are made (null: the real recorders).
    using SessionFactory = std::function<std::shared_ptr<RecordingSession>(MeetingPlatform, RecordingSession::StartType,
                                                                           RecordingSession::OverLimit)>;
    void setSessionFactoryForTesting(SessionFactory factory);

    AudioRecorderManager(const AudioRecorderManager&) = delete;
    AudioRecorderManager& operator=(const AudioRecorderManager&) = delete;

private:
    AudioRecorderManager();
    void startWork(MeetingPlatform platform, RecordingSession::StartType startType);
    void fail(AudioError error);
    void publish(std::shared_ptr<RecordingSession> session);
    void markTutorialStep(RecordingSession::StartType startType);

    DispatchQueue queue_;
    SessionFactory factory_; // queue only
};

} // namespace velmora::app
