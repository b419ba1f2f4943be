#pragma once
// The top coordinator: owns the presenter and the main view model, the
// updater, the memory monitor and, while a user is signed in with every
// required permission, the signed-in coordinator. It runs the start sequence
// once per launch and from then on turns the authentication state and the
// permission map into the main window's state. Routing runs on the main
// queue only, so there is never more than one signed-in coordinator.
#include <memory>
#include <optional>
#include <vector>

#include "Velmora/app/MainViewModel.h"
#include "Velmora/permissions/Permission.h"
#include "VelmoraKit/accounts/AuthState.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora {
class DispatchQueue;
}

namespace velmora::app {

class MainPresenter;
class MemoryMonitor;
class SignedInMaestro;
class Updater;
class UpdaterDelegate;

class MainMaestro {
public:
    // Main thread.
    MainMaestro();
    ~MainMaestro();

    MainPresenter& presenter() { return *presenter_; }
    const std::shared_ptr<MainViewModel>& mainViewModel() const { return mainViewModel_; }
    // Present while signed in with every required permission granted.
    SignedInMaestro* signedInMaestro() const { return signedInMaestro_.get(); }
    MemoryMonitor* memoryMonitor() const { return memoryMonitor_.get(); }
    Updater& updaterController() { return *updaterController_; }
    UpdaterDelegate& updaterDelegate() { return *delegate_; }
    // A check the user asked for (the settings page's button).
    void checkForUpdates();

    // The start sequence, once per launch, on a background queue. Returns
    // after starting the servers and asking for the stored session; routing
    // begins once that session has been read.
    void start();
    // The queue the start sequence runs on (any thread but the main one); the
    // start's one-off jobs follow it there rather than each on a thread of its own.
    static DispatchQueue& startQueue();

    // Begins routing (main queue).
    void observeState();
    // Shows the main state for one pair of inputs (main queue).
    void route(const PermissionMap& permissions, const AuthState& authState);

    // The two sign-in steps that arrive as links.
    void handleEmailVerification();
    void handleLoginLink(const std::string& code);

    // The first word of the user's name, for the greeting before the permission steps.
    static std::string welcomeName(const AuthState& authState);

    MainMaestro(const MainMaestro&) = delete;
    MainMaestro& operator=(const MainMaestro&) = delete;

private:
    // The local servers; false when one could not start (the application then ends).
    static bool startLocalServers();
    void prepareOnMain();
    void applyActivationPolicy();
    void observeWorkspace();

    std::unique_ptr<UpdaterDelegate> delegate_;
    std::shared_ptr<Updater> updaterController_;
    std::shared_ptr<MainPresenter> presenter_;
    std::shared_ptr<MainViewModel> mainViewModel_;
    std::unique_ptr<SignedInMaestro> signedInMaestro_;
    // A session was shown since the last sign-out: its end withdraws its notices.
    bool hadSession_ = false;
    std::unique_ptr<MemoryMonitor> memoryMonitor_;
    std::vector<Cancellable> publishers_;
    Cancellable settingsCancellable_;
    // Asks for the tutorials when the stored session read at start is published.
    Cancellable storedSessionTutorials_;
    std::vector<int> workspaceObservers_;
    bool observing_ = false;
};

} // namespace velmora::app
