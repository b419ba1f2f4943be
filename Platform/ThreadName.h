#pragma once
// Names the calling thread in the system's thread lists (/proc/PID/task/*/comm,
// top, debuggers): a thread left unnamed shows the program's name, like the
// main thread. The system keeps the first 15 characters.
namespace velmora::platform {

void nameThisThread(const char* name);

} // namespace velmora::platform
