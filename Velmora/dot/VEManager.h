#pragma once
// The root of the dot overlay. It gives running applications of other
// processes their controllers (VEApplication) as they launch, activate,
// deactivate and quit, leaves blocklisted and turned-off applications alone,
// keeps at most one dot panel on screen, raises a summary pill for long
// articles and PDF files the user has seen, and acts on the three global
// shortcuts of the dot.
//
// Made on the main thread by the signed-in coordinator once window tracking is
// ready; releasing it tears the overlay down. Controllers are made and dropped
// on `dQ`; the list of shown panels changes on `visibilityQ`.
#include <memory>
#include <string>
#include <vector>

#include "Velmora/dot/VEWindow.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::platform {
struct RunningApplication;
}
namespace zudevoz {
class Event;
}

namespace velmora::app {

class VEApplication;

class VEManager : public VEWindowVisibilityChanged, public std::enable_shared_from_this<VEManager> {
public:
    // Main thread: scans the running applications and starts listening.
    static std::shared_ptr<VEManager> make();
    ~VEManager() override;
    VEManager(const VEManager&) = delete;
    VEManager& operator=(const VEManager&) = delete;

    // Applications that never get a controller when they launch or activate.
    const std::vector<std::string> blocklist;
    Atomic<std::vector<std::shared_ptr<VEApplication>>> applications;
    // The panels on screen: at most one once each update has run.
    Atomic<std::vector<std::shared_ptr<VEWindow>>> visibleWindows;

    DispatchQueue& dQ() { return dQ_; }
    DispatchQueue& visibilityQ() { return visibilityQ_; }

    void windowVisibilityChanged(VEWindow& window, bool visible) override;

    // The three shortcuts' actions, on the dots shown now.
    void toggleCardOfVisibleDots();
    void startTranscriptionFromShortcut();
    void toggleSummaryOfVisibleDots();

private:
    VEManager();
    void scanRunningApplications();
    void subscribe();
    void observe(int notification, void (VEManager::*handler)(const platform::RunningApplication&));
    void registerHotKeys();
    void createApplication(const platform::RunningApplication& application);
    void handleLaunch(const platform::RunningApplication& application);
    void handleTerminate(const platform::RunningApplication& application);
    void handleActivate(const platform::RunningApplication& application);
    void handleDeactivate(const platform::RunningApplication& application);
    void removeTurnedOffApplications(const std::vector<std::string>& bundleIdentifiers);
    void handleEvent(const zudevoz::Event& event);
    void updateVisibleWindows(const std::shared_ptr<VEWindow>& window, bool visible);
    std::shared_ptr<VEApplication> application(const platform::RunningApplication& running) const;
    std::shared_ptr<VEApplication> application(const std::string& bundleIdentifier) const;
    bool isBlocked(const std::string& bundleIdentifier) const;
    void insert(std::shared_ptr<VEApplication> application);
    void remove(const std::shared_ptr<VEApplication>& application);
    // Panels shown now, of visible controllers, with a view model.
    std::vector<std::shared_ptr<VEWindow>> visibleDots() const;

    DispatchQueue visibilityQ_;
    DispatchQueue dQ_;
    std::vector<int> workspaceObservers_;
    VelmoraNotifications::ObserverToken veBlockedAppObserver_;
    Cancellable eventStreamCancellable_;
};

} // namespace velmora::app
