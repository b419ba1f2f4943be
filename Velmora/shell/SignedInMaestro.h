#pragma once
// The services that run while a user is signed in with every required
// permission. Creating it starts them in a fixed order: the audio coordinator
// (meeting recording), availability monitoring of the backend, the pause and
// time-zone observers, the blocklist sync, the upload queue, the time-zone
// update of the user record, the accessibility wrapper's error log forwarded
// into ours, window tracking and, once that is ready, the dot overlay; a
// window model that cannot start ends the application. Pausing capture throws a recording in progress away. Destroying it
// removes its observers, drops the audio coordinator, throws a recording in
// progress away and tears the overlay down. Main thread only.
#include <memory>

#include "Velmora/meetings/AudioMaestro.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {

class DORInspectorPanel;
class VEManager;

class SignedInMaestro {
public:
    SignedInMaestro();
    ~SignedInMaestro();

    void observePauseAndTimeZone();
    // Sends the system's time zone when the profile holds another one; a
    // newer request replaces one still in flight.
    void updateTimeZone();
    // Starts window tracking once per coordinator.
    void initWindowModel();
    bool windowModelStarted() const { return windowModelStarted_; }
    // The dot overlay, made once window tracking is ready.
    const std::shared_ptr<VEManager>& veManager() const { return veManager_; }
    AudioMaestro& audioMaestro() { return *audioMaestro_; }

    // A press of the developer hot key "openDORInspector" (its handler is
    // added at the start while the feature "dor_inspector" is on): the first
    // one makes the inspector, each later one shows or hides it. Main thread.
    void toggleDORInspector();
    // Lives as long as this coordinator.
    DORInspectorPanel* dorInspectorPanel() const { return dorInspectorPanel_.get(); }

    SignedInMaestro(const SignedInMaestro&) = delete;
    SignedInMaestro& operator=(const SignedInMaestro&) = delete;

private:
    void finishStart();

    std::unique_ptr<AudioMaestro> audioMaestro_;
    VelmoraNotifications::ObserverToken pauseStatus_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool windowModelStarted_ = false;
    std::shared_ptr<VEManager> veManager_;
    int timezoneNotification_ = 0;
    // The accessibility wrapper's error log, written into ours.
    int accessibilityLogSubscription_ = 0;
    Cancellable timezoneCancellable_;
    std::unique_ptr<DORInspectorPanel> dorInspectorPanel_;
};

} // namespace velmora::app
