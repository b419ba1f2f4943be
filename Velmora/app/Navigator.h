#pragma once
// What a feature asks of the shell that owns the windows, without knowing
// it: a page of the main window, the main window brought forward, one of the
// application's own links followed, an update check. The application's
// delegate registers itself at start-up; without one (a view shown on its
// own) there is no navigator and nothing happens.
//
//   if (auto* navigator = Navigator::shared()) navigator->show(MainViewModel::State::landing(MainViewModel::HomeState::memory()));
#include <string>

#include "Velmora/app/MainViewModel.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

class Navigator {
public:
    // The registered navigator; null before the delegate's start or after its end.
    static Navigator* shared();
    // The delegate's at start-up; leaving clears only the navigator it names.
    static void enter(Navigator* navigator);
    static void leave(Navigator* navigator);

    // Switches the main window to `state` and brings it forward. Returns at
    // once, from any thread; the work happens later on the main queue, in call order.
    virtual void show(const MainViewModel::State& state) = 0;
    // Brings the main window forward as opened from `source` (main thread).
    virtual void showMainWindow(telemetry::MDValues source) = 0;
    // One of the application's own links ("velmora://..."), main thread.
    virtual void openOwnLink(const std::string& link) = 0;
    // An update check the user asked for (main thread).
    virtual void checkForUpdates() = 0;

protected:
    Navigator() = default;
    ~Navigator() = default;
};

} // namespace velmora::app
