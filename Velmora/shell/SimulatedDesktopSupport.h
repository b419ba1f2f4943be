#pragma once
// The simulated desktop this machine runs the application on: the scenario
// named by "--scenario FILE" or $VELMORA_SCENARIO, the control channel that
// drives it, and the application's own commands on that channel, which stand
// in for what a person would do in windows not built here:
//
//   {"event": "completeFirstInstall"}                      the introduction's last page is done
//   {"event": "signIn", "email": "...", "password": "..."}   signs in through the identity provider
//   {"event": "signOut"}
//   {"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"}   a browser extension reports
//   {"event": "reopen"}                                    the user opens the running application again
//   {"event": "turnOffDot", "bundleIdentifier": "...", "option": "For 1 hour"}   the dot's turn-off choice
//   {"event": "statusMenu"}                                the status item's menu opens on screen
//
// The state query also lists the dot panels under "dots". The notices the
// program posts show in a small window of their own (NoticeWindow).
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

namespace velmora::platform::sim {
class SimulatedControlChannel;
}

namespace velmora::app {

class NoticeWindow;
class Velmora;

class SimulatedDesktopSupport {
public:
    // Without a scenario nothing is loaded and no channel opens. Absent when
    // the scenario or the channel fails (logged).
    static std::optional<std::unique_ptr<SimulatedDesktopSupport>> start(Velmora& delegate, const QStringList& arguments);
    ~SimulatedDesktopSupport();

    // Registers the application's commands (once per process).
    static void registerCommands(Velmora& delegate);
    // Programs run side by side (the tests' sandboxes) each need the local
    // servers on ports of their own: $VELMORA_EXTENSION_PORT and
    // $VELMORA_AUTH_PORT, read before the servers are made.
    static void useServerPortsFromEnvironment();

private:
    SimulatedDesktopSupport() = default;
    // Shows the notices the program posts to the simulated desktop.
    void showNotices();

    std::unique_ptr<platform::sim::SimulatedControlChannel> channel_;
    std::unique_ptr<NoticeWindow> notices_;
    std::optional<std::string> permissionsFile_;
};

} // namespace velmora::app
