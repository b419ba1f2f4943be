#pragma once

namespace velmora::app {

// Before the QApplication: offscreen windows without a display, and Qt's
// FFmpeg media backend; a choice the user made in the environment stays.
void chooseStartUpEnvironment();

// The name people see in window titles and alerts: the bundle's name
// ("Velmora"), not the executable's.
void nameApplication();

// Starts the application in normal mode and runs its event loop; returns the
// process's exit status.
int launch(int argc, char** argv);

} // namespace velmora::app
