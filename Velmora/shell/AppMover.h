#pragma once
// Checks once at start-up that the application runs from an Applications
// folder; if not, asks the user to move it, copies the bundle into the
// fullest Applications folder (as an administrator when needed), deletes the
// bundle it was started from and relaunches the moved copy. A user who
// declines ends the application.
#include <filesystem>
#include <optional>

namespace velmora::app {

class AppMover {
public:
    AppMover() = delete;

    // Main thread. Returns at once; the rest follows the user's answer.
    static void moveIfNecessary();
    // The Applications folder with the most entries; never "/System/Applications".
    static std::optional<std::filesystem::path> preferredApplicationsFolder();
};

} // namespace velmora::app
