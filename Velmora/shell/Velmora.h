#pragma once
// The application's delegate: its initialiser runs the first launch steps in
// a fixed order and creates the main coordinator; finishing the launch starts
// the coordinator's start sequence off the main thread, and the log-stream
// monitor once the main window's content is on screen; reopening brings the
// main window forward; terminating tidies up and stops capture. It is also
// the features' navigator, registered once its initialiser has finished.
#include <memory>

#include "Velmora/app/Navigator.h"

namespace velmora::app {

class MainMaestro;

class Velmora : public Navigator {
public:
    // Main thread, before the event loop runs.
    Velmora();
    ~Velmora();

    // The delegate of the running application; null until its initialiser has finished.
    static Velmora* shared();

    MainMaestro& mainMaestro() { return *mainMaestro_; }

    // The launch has finished: the start sequence runs on a background queue,
    // then the launch is recorded; the log-stream monitor starts after the
    // main window's first content (AfterFirstContent).
    void applicationDidFinishLaunching();
    // The user opens the application again while it runs.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Main thread, as the application ends.
    void applicationWillTerminate();

    // The navigator: through the main coordinator, its presenter and the deep-link handler.
    void show(const MainViewModel::State& state) override;
    void showMainWindow(telemetry::MDValues source) override;
    void openOwnLink(const std::string& link) override;
    void checkForUpdates() override;

    Velmora(const Velmora&) = delete;
    Velmora& operator=(const Velmora&) = delete;

private:
    std::unique_ptr<MainMaestro> mainMaestro_;
    // Set as the application ends: a monitor held back until then never starts.
    bool terminating_ = false;
};

} // namespace velmora::app
