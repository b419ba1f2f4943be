#pragma once

#include <functional>

class QApplication;
class QWidget;

namespace velmora::app {

// Before the QApplication: offscreen windows without a display, and Qt's
// FFmpeg media backend; a choice the user made in the environment stays.
// A runtime folder it refuses is said on standard error at once.
void chooseStartUpEnvironment();
// Logs what chooseStartUpEnvironment refused, once the log is open.
void logStartUpEnvironment();

// Qt's own messages (its platform plugins, its media backend, a widget's
// bad size) go to the program's log at their level, not to the console:
// debug and info as such, warnings as warnings, critical ones as errors.
// One that ends the process (fatal, or made fatal by QT_FATAL_WARNINGS) is
// also written to standard error.
void routeQtMessagesToLog();

// The name people see in window titles and alerts: the bundle's name
// ("Velmora"), not the executable's.
void nameApplication();

// What the whole application shares once its QApplication exists: its name
// (above) and lists and tables that show their container's background.
void prepareApplication(QApplication& app);

// Runs `then` once from the event loop, just after the window's first paint
// (or after a short wait when the window is not exposed).
void afterFirstPaint(QWidget& window, std::function<void()> then);

// Starts the application in normal mode and runs its event loop; returns the
// process's exit status.
int launch(int argc, char** argv);

} // namespace velmora::app
