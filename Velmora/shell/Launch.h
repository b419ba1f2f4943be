#pragma once

namespace velmora::app {

// Starts the application in normal mode and runs its event loop; returns the
// process's exit status.
int launch(int argc, char** argv);

} // namespace velmora::app
