#include "Velmora/shell/MainMaestro.h"

#include <utility>

#include <QCoreApplication>
#include <QTimeZone>
#include <sstream>

#include "Platform/SharedApplication.h"
#include "Platform/Workspace.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/app/SharedValues.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/shell/AppMover.h"
#include "Velmora/shell/CrashReporter.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MemoryMonitor.h"
#include "Velmora/shell/SignedInMaestro.h"
#include "Velmora/shell/Updater.h"
#include "Velmora/shell/UpdaterDelegate.h"
#include "Velmora/signin/AuthServer.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/cloud/NetworkModule.h"
#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/UserNotificationCenter.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/browser/TolvaneServer.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/upload/UploadQueue.h"

namespace velmora::app {

namespace {

using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;
using platform::WorkspaceNotification;

// The workspace's power and sleep notices, as the log and telemetry name them.
struct PowerNotice {
    WorkspaceNotification notification;
    const char* logKey;
    telemetry::Command command;
    bool finishesRecording;
};
constexpr PowerNotice powerNotices[] = {
    {WorkspaceNotification::willPowerOff, "NSWorkspace.willPowerOffNotification", telemetry::Command::velmora_will_power_off, true},
    {WorkspaceNotification::willSleep, "NSWorkspace.willSleepNotification", telemetry::Command::velmora_will_sleep, true},
    {WorkspaceNotification::screensDidSleep, "NSWorkspace.screensDidSleepNotification", telemetry::Command::velmora_screens_did_sleep, false},
    {WorkspaceNotification::didWake, "NSWorkspace.didWakeNotification", telemetry::Command::velmora_did_wake, false},
    {WorkspaceNotification::screensDidWake, "NSWorkspace.screensDidWakeNotification", telemetry::Command::velmora_screens_did_wake, false},
};

std::string firstWord(const std::optional<std::string>& name) {
    if (!name) return {};
    std::istringstream words(*name);
    std::string word;
    words >> word;
    return word;
}

} // namespace

DispatchQueue& MainMaestro::startQueue() {
    static auto* queue = new DispatchQueue(DispatchQueue::FullLabel{bundleQueueLabel(".global")}, DispatchQueue::Attributes::concurrent);
    return *queue;
}

MainMaestro::MainMaestro() {
    delegate_ = std::make_unique<UpdaterDelegate>();
    updaterController_ = Updater::make(*delegate_);
    // A downloaded update that still waits is put in place as the application ends.
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, [updater = std::weak_ptr<Updater>(updaterController_)] {
            if (auto u = updater.lock()) u->installPendingOnQuit();
        });
    }
    mainViewModel_ = std::make_shared<MainViewModel>();
    presenter_ = MainPresenter::make(mainViewModel_);
    observeWorkspace();
}

MainMaestro::~MainMaestro() {
    for (int token : workspaceObservers_) platform::Workspace::shared()->removeObserver(token);
    publishers_.clear();
    settingsCancellable_ = {};
    signedInMaestro_.reset();
}

void MainMaestro::observeWorkspace() {
    auto workspace = platform::Workspace::shared();
    for (const auto& notice : powerNotices) {
        workspaceObservers_.push_back(workspace->addObserver(notice.notification, [notice](WorkspaceNotification, const auto&) {
            Log::warn(notice.logKey, "\u2713");
            Telemetry::recordV2(notice.command, {});
            // A recording in progress is finished and handed to the upload queue.
            if (notice.finishesRecording) AudioRecorderManager::shared().enqueue();
        }));
    }
}

void MainMaestro::start() {
    // The stored session is published once capture and the upload queue listen
    // (below); its keychain read need not wait for them. It runs on the store's
    // own queue: on the start queue it would wait for this block to end, as
    // that queue starts a second worker only once the first is held up a while.
    AuthRepository::shared().readUserSessionAhead();
    Log::info([] { return "starting up - version " + System::bundleShortVersionString(); });
    Log::info([&] { return "updater checks every " + std::to_string(int(updaterController_->automaticallyChecksInterval())) + " seconds"; });
    Log::info([&] {
        const auto last = updaterController_->lastUpdateCheckDate();
        return "updater last checked " + (last ? last->toString(Qt::ISODate).toStdString() : std::string("NONE"));
    });
    // A signed-in start's first request (the profile's feature access, as soon
    // as the stored session is read) would load the network module on the
    // session's path: it loads meanwhile, beside the keychain's read.
    startQueue().async([] { (void)cloud::NetworkModule::shared(); });
    prepareOnMain();
    applyActivationPolicy();
    if (AfterFirstContent::isOpen()) {
        if (!startLocalServers()) return;
    } else {
        // At launch, setting the servers up (Qt's network and TLS backends, tens of
        // milliseconds of processor) waits for the main window's content, which
        // needs neither; the start goes on to the stored session meanwhile.
        AfterFirstContent::run(startQueue(), [] { startLocalServers(); });
    }
    UserNotificationCenter::requestAuthorization([](const platform::NotificationError& error) {
        Log::warn("notifyNotGranted", [&] { return "notification authorization not granted: " + error.localizedDescription; });
    });
    // Capture and the upload queue follow the authentication state by themselves;
    // they must be listening before the stored session is published.
    (void)zudevoz::Zudevoz::shared();
    (void)zudevoz::UploadQueue::shared();
    // A signed-in start opens on the landing page, which asks for the tutorials
    // before its content shows. They are asked for as soon as the stored
    // session is published, ahead of the profile's feature access (subscribed
    // after this), so that both answers travel together.
    storedSessionTutorials_ = AuthRepository::shared().authState.sink([](const AuthState& state) {
        if (state.isSignedIn()) LearnVelmoraManager::shared().fetchAhead();
    });
    Profile::subscribeToAuthState();
    AuthRepository::shared().readUserSession().onComplete([this](const auto& result) {
        storedSessionTutorials_ = {};
        if (!result) {
            Log::error("failReadUserSession", [&] { return "could not read user session " + result.error().description(); });
        }
        DispatchQueue::main().async([this] { observeState(); });
    });
    // The first routing asks the permissions watchdog first thing: made here,
    // off the main thread, while the stored session is read and published.
    // Before the first install is over, what it requires is decided when that ends.
    if (SettingsManager::shared().firstInstallCompleted()) (void)PermissionsWatchdog::shared();
    CrashReporter::shared().markLaunchCompleted();
}

bool MainMaestro::startLocalServers() {
    // The browser extension has no other way in: without its server the application does not run.
    if (!zudevoz::TolvaneServer::start()) {
        Log::fatal("tolvaneServer", "could not start TolvaneServer");
        DispatchQueue::main().async([] { QCoreApplication::exit(-1); });
        return false;
    }
    // OAuth authorizations end in the browser with a redirect to this server.
    if (!AuthServer::shared().start()) {
        Log::fatal("authServer", "could not start AuthServer");
        DispatchQueue::main().async([] { QCoreApplication::exit(-1); });
        return false;
    }
    return true;
}

void MainMaestro::prepareOnMain() {
    DispatchQueue::main().async([this] {
        AppMover::moveIfNecessary();
        memoryMonitor_ = std::make_unique<MemoryMonitor>();
    });
}

void MainMaestro::applyActivationPolicy() {
    DispatchQueue::main().async([] {
        platform::SharedApplication::shared()->setActivationPolicy(SettingsManager::shared().showVelmoraInDock()
                                                                       ? platform::ActivationPolicy::regular
                                                                       : platform::ActivationPolicy::accessory);
    });
}

void MainMaestro::observeState() {
    auto& settings = SettingsManager::shared();
    if (!settings.firstInstallCompleted()) {
        AfterFirstContent::open();
        presenter_->show(State::firstInstall());
        // The writer of the flag announces the change again once it is stored.
        settingsCancellable_ = settings.objectWillChange.sink(DispatchQueue::main(), [this](const SettingsManager::Change&) {
            if (!SettingsManager::shared().firstInstallCompleted()) return;
            settingsCancellable_ = {};
            observeState();
        });
        return;
    }
    if (observing_) return;
    observing_ = true;
    presenter_->requireSignedInSession();
    auto& watchdog = PermissionsWatchdog::shared();
    auto& auth = AuthRepository::shared();
    const auto permissions = watchdog.requiredPermissions.value();
    const auto authState = auth.authState.value();
    route(permissions, authState);
    // Each subscription first delivers the current value: skip it when it is
    // what was just routed.
    publishers_.push_back(auth.authState.sink(DispatchQueue::main(), [this, first = true, authState](const AuthState& state) mutable {
        const bool repeat = first && state == authState && state.isSignedIn() == authState.isSignedIn();
        first = false;
        if (!repeat) route(PermissionsWatchdog::shared().requiredPermissions.value(), state);
    }));
    publishers_.push_back(watchdog.requiredPermissions.sink(DispatchQueue::main(), [this, first = true, permissions](const PermissionMap& map) mutable {
        const bool repeat = first && map == permissions;
        first = false;
        if (!repeat) route(map, AuthRepository::shared().authState.value());
    }));
    presenter_->createStatusBarMenu(*this);
}

std::string MainMaestro::welcomeName(const AuthState& authState) {
    std::string name;
    if (auto profile = Profile::current().load()->value()) name = firstWord(profile->name);
    if (name.empty()) {
        if (const auto* signedIn = authState.signedInState()) name = firstWord(signedIn->profile.name);
    }
    return name;
}

void MainMaestro::route(const PermissionMap& permissions, const AuthState& authState) {
    const auto* signedIn = authState.signedInState();
    // Only the landing page keeps the background start-up work waiting for its
    // content; a sign-in page may need the local servers at once.
    if (!signedIn || !isComplete(permissions)) AfterFirstContent::open();
    if (!signedIn) {
        signedInMaestro_.reset();
        // No notice outlives the session it was posted in; one posted before
        // any session (a recording recovered at start) stays.
        if (std::exchange(hadSession_, false)) UserNotificationCenter::withdrawAll();
        presenter_->show(State::signedOut());
        return;
    }
    hadSession_ = true;
    if (!isComplete(permissions)) {
        // The signed-in services keep running while a permission is missing again.
        if (SettingsManager::shared().isFirstInstallBeforePermissions()) {
            presenter_->show(State::welcomeBeforePermission(welcomeName(authState)));
        } else {
            presenter_->show(State::permissions());
        }
        return;
    }
    if (!signedInMaestro_) signedInMaestro_ = std::make_unique<SignedInMaestro>();
    HomeState page = HomeState::loading();
    if (mainViewModel_->shouldPresentAllSet) {
        page = HomeState::allSet();
    } else if (signedIn->recentlyVerified) {
        page = HomeState::recentlyVerified(*signedIn->recentlyVerified);
    }
    if (VelmoraKit::startAppQuietly()) {
        Log::debug("app starting quietly");
        presenter_->update(State::landing(page));
    } else {
        presenter_->show(State::landing(page));
    }
}

void MainMaestro::handleLoginLink(const std::string& code) {
    if (AuthRepository::shared().authState.value().isSignedIn()) return;
    presenter_->setLoadingState(MainViewModel::LoadingState::loading());
    std::weak_ptr<MainPresenter> presenter = presenter_;
    AuthRepository::shared().handleLoginLinkCallback(code).onComplete([presenter](const std::expected<void, AccountError>& r) {
        auto p = presenter.lock();
        if (!p) return;
        if (!r) {
            const auto* cloudError = r.error().get<cloud::CloudError>();
            if (cloudError && *cloudError == cloud::CloudError::httpError(401)) {
                p->show(State::signedOut());
            } else {
                p->show(State::signedOut(VelmoraError::loginLinkFailed()));
                const auto text = r.error().description();
                Log::error("failedLoginLink" + text, [&] { return "failed to handle the login link callback " + text; });
            }
        }
        p->setLoadingState(MainViewModel::LoadingState::success());
    });
}

void MainMaestro::checkForUpdates() {
    Log::debug("checking for updates");
    updaterController_->checkForUpdates();
    Log::debug("asked the updater to check for updates");
}

void MainMaestro::handleEmailVerification() {
    if (AuthRepository::shared().authState.value().isSignedIn()) return;
    presenter_->setLoadingState(MainViewModel::LoadingState::loading());
    std::weak_ptr<MainPresenter> presenter = presenter_;
    AuthRepository::shared().readUserSession().onComplete([presenter](const auto& r) {
        auto p = presenter.lock();
        if (!p) return;
        if (!r) {
            p->show(State::signedOut());
            const auto text = r.error().description();
            Log::error("failedEmailVerification" + text, [&] { return "failed to handle the email verification callback " + text; });
        }
        p->setLoadingState(MainViewModel::LoadingState::success());
    });
}

} // namespace velmora::app
