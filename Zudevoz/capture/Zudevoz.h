#pragma once
// The capture engine's facade: the one object through which the application
// drives capture. It starts capture whenever a user is signed in and stops it
// at sign-out; the application pauses it for a while, resumes it, stops it
// at quit and hands it the window-state model, which brings the window system
// and the event sources to life. It also extracts the frontmost window's
// document record, scans every window once per start, and dumps an
// application's accessibility tree for developers.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/WindowModel.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "Zudevoz/accessibility/AXElement.h"
#include "Zudevoz/capture/TolvaneSensor.h"

namespace zudevoz {

class CalendarInviteSensor;
class ClipboardSensor;
class DORRetry;
class FileSystem;
class FrontmostAppMonitor;
class MeetingEventSensor;
class SpacesSystem;
class WindowSystem;

class Zudevoz {
public:
    // The process-wide facade. The first call subscribes to the
    // authentication state, so when a user is signed in capture has started
    // by the time it returns.
    static Zudevoz& shared();

    // -- Called by the application
    // Whether the user paused capture; while paused the upload queue takes no
    // moments or event batches.
    bool paused() const { return paused_.load(); }
    // Sets the flag alone, without stopping or resuming anything (tests).
    void setPaused(bool paused) { paused_.store(paused); }
    // At quit.
    void stop();
    // Stops capture for `seconds`; at the end an alert says capture resumes,
    // and it does once the user dismisses it.
    void pause(double seconds);
    void resume();
    // The end of a pause: the alert, then resume().
    void resumeTimerExecute();
    // Keeps the model and brings up the window system and event sources.
    void windowModelInit(std::shared_ptr<velmora::platform::WindowModel> state);
    // Writes the accessibility tree of the application's focused window to a
    // file in the application's graph folder.
    void printAccessibilityGraph(const std::string& bid);

    // -- Frontmost extraction
    // The record of the frontmost application's frontmost window, made the
    // frontmost record; true when one was made, or when a browser with the
    // extension reported its tab in time.
    bool updateFrontmostDOR();
    // The record of one window, handed to the registry; true when one was.
    bool captureDOR(const std::string& bundleId, const AXElement& element, bool setFrontmost);
    // A later updateFrontmostDOR() for this application, after 1, 2 and 5 s.
    void scheduleRetry(const std::string& bundleId);
    // A new sensor for the application; none for this application itself.
    std::unique_ptr<TolvaneSensor> sensor(const std::string& bundleId) const;
    // The main window of the first running application with that bundle
    // identifier, else its focused window.
    std::optional<AXElement> frontmostWindow(const std::string& bundleId) const;

    // Replaces the frontmost extraction (tests); empty restores it.
    void setFrontmostDORUpdater(std::function<bool()> updater);
    // Tests of other components keep capture from starting with their sign-ins.
    static void setFollowsSessionForTesting(bool follows);
    // Tests: sensors to use before the table (a null result falls through to it).
    using SensorFactory = std::function<std::unique_ptr<TolvaneSensor>(const std::string& bundleId)>;
    void setSensorFactoryForTesting(SensorFactory factory);

    // -- For tests: what the facade holds now, and waiting for its queue.
    std::shared_ptr<velmora::platform::WindowModel> windowModel() const;
    std::shared_ptr<WindowSystem> windowSystem() const;
    std::shared_ptr<ClipboardSensor> clipboardSensor() const;
    std::shared_ptr<FrontmostAppMonitor> frontmostAppMonitor() const;
    std::shared_ptr<DORRetry> dorRetry() const;
    bool resumePending() const;
    // Waits for the work queued on ".Zudevoz" so far (a scan waits for its tasks).
    void waitUntilIdle();

private:
    Zudevoz();
    void subscribeToAuthState();
    void start(bool withClipboard = true);
    void stopSteps();
    void bootstrapScan();
    bool extractFrontmostDOR();
    bool captureFromBrowser(const std::string& bundleId);

    struct ResumeTimer;

    velmora::DispatchQueue zudevozQueue_;
    velmora::Atomic<bool> paused_{false};
    // Guards every field below.
    mutable std::mutex lock_;
    std::shared_ptr<WindowSystem> windowSystem_;
    std::shared_ptr<SpacesSystem> spacesSystem_;
    std::shared_ptr<FileSystem> fileSystem_;
    std::shared_ptr<MeetingEventSensor> meetingEventSensor_;
    std::shared_ptr<CalendarInviteSensor> calendarInviteSensor_;
    std::shared_ptr<ClipboardSensor> clipboardSensor_;
    std::shared_ptr<FrontmostAppMonitor> frontmostAppMonitor_;
    std::shared_ptr<DORRetry> dorRetry_;
    std::shared_ptr<velmora::platform::WindowModel> windowModel_;
    std::shared_ptr<ResumeTimer> resumeTimer_;
    std::function<bool()> updater_;
    SensorFactory sensorFactory_;
    velmora::Cancellable authStateSubscriber_;
    // Orders the session's starts and stops, a start put off at launch included.
    std::mutex sessionLock_;
    unsigned sessionGeneration_ = 0;
    // Where the browser-tab notice is delivered while a browser capture waits.
    velmora::DispatchQueue browserDORUpdateOpQ_;
    // Scans still running, their extraction tasks included.
    std::mutex scansLock_;
    std::condition_variable scansDone_;
    int scansRunning_ = 0;
};

} // namespace zudevoz
