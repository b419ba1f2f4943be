#pragma once

namespace velmora::app {

// Runs the application; returns the process's exit status.
int launch(int argc, char** argv);

} // namespace velmora::app
