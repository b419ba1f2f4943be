#pragma once
// Keeps the display, and with it the machine, awake while a meeting is
// recorded: at most one power assertion for the whole process.
#include <string>

namespace velmora {

class SleepPreventer {
public:
    SleepPreventer() = delete;

    // Creates the assertion named by `reason` unless one is already held.
    static void enablePreventingSleep(const std::string& reason);
    // Releases the held assertion, if any.
    static void disablePreventingSleep();
};

} // namespace velmora
