#include "Velmora/shell/Velmora.h"

#include <atomic>

#include "Platform/LoginItems.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/app/SharedValues.h"
#include "Velmora/meetings/RecordingRecovery.h"
#include "Velmora/shell/CrashReporter.h"
#include "Velmora/shell/DeepLinker.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/ui/controls/CenteredContent.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/LogStream.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/capture/Zudevoz.h"

namespace velmora::app {

namespace velmora_impl {
namespace {

std::atomic<Velmora*> sharedDelegate{nullptr};

telemetry::MDValues flag(bool value) { return value ? telemetry::MDValues::true_ : telemetry::MDValues::false_; }

} // namespace
} // namespace velmora_impl

Velmora* Velmora::shared() { return velmora_impl::sharedDelegate.load(); }

Velmora::Velmora() {
    // Telemetry is made on first use, so it exists before anything records; at
    // launch it is set up once the first window has been painted (Launch.cpp).
    Log::configure();
    Cloud::shared().configure(std::nullopt);
    // Installs the backend client's token and sign-out hooks before anything asks for them.
    (void)AuthRepository::shared();
    CrashReporter::shared().start();
    if (!platform::LoginItems::shared()->setLaunchAtLogin(true)) {
        Log::error("failRegisterLoginItem", "could not register the application to launch at login");
    }
    DeepLinker::registerForEvents();
    System::clearStateOnStartup();
    mainMaestro_ = std::make_unique<MainMaestro>();
    // The main window's close button closes the running application's window.
    CloseBarButton::setMainWindowFinder([]() -> QWidget* {
        auto* app = Velmora::shared();
        return app ? &app->mainMaestro().presenter().mainWindow() : nullptr;
    });
    velmora_impl::sharedDelegate.store(this);
    Navigator::enter(this);
}

Velmora::~Velmora() {
    Navigator::leave(this);
    Velmora* self = this;
    velmora_impl::sharedDelegate.compare_exchange_strong(self, nullptr);
}

void Velmora::applicationDidFinishLaunching() {
    // Its audio devices and log child are part of neither the first window nor
    // the landing page's content, whose path they would share.
    AfterFirstContent::run(DispatchQueue::main(), [this] {
        if (!terminating_) LogStream::startMonitoring();
    });
    MainMaestro::startQueue().async([maestro = mainMaestro_.get()] {
        maestro->start();
        // Recordings the end of the last run cut off, finished here once the user
        // may be told (notifications asked for) and the upload queue listens.
        RecordingRecovery::start();
        Telemetry::recordV2(telemetry::Command::velmora_opened,
                            {{telemetry::MDKeys::onStart, telemetry::MDValues::true_},
                             {telemetry::MDKeys::modality, telemetry::MDValues::click_on_icon},
                             {telemetry::MDKeys::onboarding_complete, velmora_impl::flag(SettingsManager::shared().completedOnboarding())},
                             {telemetry::MDKeys::login_status, velmora_impl::flag(AuthRepository::shared().authState.value().isSignedIn())}});
    });
}

void Velmora::show(const MainViewModel::State& state) { mainMaestro_->presenter().show(state); }

void Velmora::showMainWindow(telemetry::MDValues source) { mainMaestro_->presenter().mainWindow().show(true, source); }

void Velmora::openOwnLink(const std::string& link) { DeepLinker::shared().handle(link); }

void Velmora::checkForUpdates() { mainMaestro_->checkForUpdates(); }

bool Velmora::applicationShouldHandleReopen(bool) {
    mainMaestro_->presenter().mainWindow().show(true, telemetry::MDValues::click_on_icon);
    return true;
}

void Velmora::applicationWillTerminate() {
    terminating_ = true;
    Log::info("preparing shutting down");
    Persister::removeDirectoryContents(System::permissionsDirectory());
    Telemetry::recordV2(telemetry::Command::velmora_quit, {});
    Telemetry::prepareForShutdown();
    zudevoz::Zudevoz::shared().stop();
    LogStream::stopMonitoring();
    Log::info("ready for shutdown");
}

} // namespace velmora::app
