#pragma once
// Turns the in-process notices about meetings and the microphone into
// recording actions: a detected meeting is recorded at once or offered with a
// "Transcribe this meeting?" notification, as the user chose per application;
// a meeting that the microphone alone showed ends three seconds after it goes
// off; the recorder manager starts, enqueues and discards. Holds no recording
// itself. Main thread only: it is made and dropped there, and every handler
// and its timer run there.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {

class AudioMaestro {
public:
    static constexpr double SECONDS_AFTER_MIC_OFF_END_MEETING = 3.0;

    AudioMaestro();
    // Removes all six observers and the pending end of a meeting: a released
    // coordinator starts nothing more.
    ~AudioMaestro();
    AudioMaestro(const AudioMaestro&) = delete;
    AudioMaestro& operator=(const AudioMaestro&) = delete;

    void setupObservers();
    // "app" (a known bundle identifier), else "platform", else "source"; the first present as text decides.
    static std::optional<MeetingPlatform> getPlatform(const JSON& metadata);

    void onEnterMeeting(const Notification& notification);
    void onLeaveMeeting(const Notification& notification);
    void onStartTranscribe(const Notification& notification);
    void onDiscardRecording();
    void onMicrophoneOn(const Notification& notification);
    void onMicrophoneOff(const Notification& notification);
    void endMeeting(const std::string& app);

    // The application whose microphone use opened the current meeting, if any.
    const std::optional<std::string>& lastBundleId() const { return lastBundleId_; }
    bool meetingEndPending() const { return debounceTimer_.isValid(); }
    // The identifiers of the "Transcribe this meeting?" offers of the
    // platform's meeting, while it goes on.
    std::vector<std::string> openOffers(MeetingPlatform platform) const;

private:
    void removeObservers();

    VelmoraNotifications::ObserverToken enteredMeeting_;
    VelmoraNotifications::ObserverToken leftMeeting_;
    VelmoraNotifications::ObserverToken startRecorder_;
    VelmoraNotifications::ObserverToken discardRecorder_;
    VelmoraNotifications::ObserverToken microphoneOn_;
    VelmoraNotifications::ObserverToken microphoneOff_;
    std::optional<std::string> lastBundleId_;
    // Offers by platform raw value: withdrawn when that platform's meeting ends.
    std::map<std::string, std::vector<std::string>> offers_;
    ClockTimer debounceTimer_;
    // Held weakly by the observers and the timer.
    std::shared_ptr<AudioMaestro*> self_ = std::make_shared<AudioMaestro*>(this);
};

} // namespace velmora::app
