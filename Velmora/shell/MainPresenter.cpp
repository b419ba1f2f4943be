#include "Velmora/shell/MainPresenter.h"

#include "Velmora/developer/DeveloperWindows.h"
#include "Velmora/shell/AppMenu.h"
#include "Velmora/shell/StatusBarItem.h"
#include "Velmora/shell/MainWindow.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

std::shared_ptr<MainPresenter> MainPresenter::make(const std::shared_ptr<MainViewModel>& mainViewModel) {
    std::shared_ptr<MainPresenter> presenter(new MainPresenter());
    presenter->mainWindow_ = std::make_unique<MainWindow>(mainViewModel);
    return presenter;
}

AppMenu& MainPresenter::appMenu() {
    if (!appMenu_) appMenu_ = std::make_unique<AppMenu>(QStringLiteral("Velmora"), mainWindow_.get());
    return *appMenu_;
}

MainPresenter::~MainPresenter() {
    statusBarMenu_.reset();
    // The menu's actions live on in the window they were added to until the menu goes.
    appMenu_.reset();
}

void MainPresenter::createStatusBarMenu(MainMaestro& maestro) {
    // The menu bar's item and its menu wait for the landing page's content.
    AfterFirstContent::run(DispatchQueue::main(), [weak = weak_from_this(), &maestro] {
        auto self = weak.lock();
        if (!self) return;
        self->statusBarMenu_.reset();
        self->statusBarMenu_ = std::make_unique<StatusBarItem>(maestro, *self);
        self->statusBarMenu_->refresh();
    });
}

template <class W> void MainPresenter::display(std::unique_ptr<DeveloperWindow> MainPresenter::*field) {
    DispatchQueue::main().async([weak = weak_from_this(), field] {
        auto self = weak.lock();
        if (!self) return;
        auto& window = (*self).*field;
        if (window) {
            window->present();
            return;
        }
        window = std::make_unique<W>();
    });
}

void MainPresenter::displayEventStream() { display<EventStreamWindow>(&MainPresenter::eventStreamWindow_); }
void MainPresenter::displayDORList() { display<DORListWindow>(&MainPresenter::dorListWindow_); }
void MainPresenter::displayTelemetryList() { display<TelemetryPanel>(&MainPresenter::telemeryWindow_); }
void MainPresenter::displayExtensionDebugWindow() { display<ExtensionDebugPanel>(&MainPresenter::extensionDebugWindow_); }
void MainPresenter::displayUploadQueue() { display<UploadQueueStreamWindow>(&MainPresenter::uploadQueueWindow_); }

void MainPresenter::displayAudioTranscription() {
    DispatchQueue::main().async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        if (self->audioTranscriptionWindow_) self->audioTranscriptionWindow_->close();
        self->audioTranscriptionWindow_.reset();
        self->audioTranscriptionWindow_ = AudioTranscriptionPanel::make();
    });
}

QWidget* MainPresenter::developerWindow(const QString& objectName) const {
    for (const auto* w : {&eventStreamWindow_, &dorListWindow_, &telemeryWindow_, &extensionDebugWindow_, &uploadQueueWindow_}) {
        if (*w && (*w)->objectName() == objectName) return w->get();
    }
    if (audioTranscriptionWindow_ && audioTranscriptionWindow_->objectName() == objectName) return audioTranscriptionWindow_.get();
    return nullptr;
}

void MainPresenter::show(const MainViewModel::State& state) { apply(state, true); }

void MainPresenter::update(const MainViewModel::State& state) { apply(state, false); }

void MainPresenter::apply(const MainViewModel::State& state, bool bringForward) {
    DispatchQueue::main().async([weak = weak_from_this(), state, bringForward] {
        auto self = weak.lock();
        if (!self) return;
        // Whoever asks (a link, a notice, a late answer): signed-in pages need a signed-in session.
        if (self->sessionRequired_ && state.is<MainViewModel::State::SignedIn>() && !AuthRepository::shared().authState.value().isSignedIn()) {
            Log::warn("signedOutPage", [&] { return "refused " + description(state) + " without a signed-in session"; });
            return;
        }
        if (auto model = self->mainWindow_->viewModel()) {
            const auto old = model->state.value();
            if (!(state == old)) {
                model->setState(state);
                self->mainWindow_->adapt(old, state);
            }
        }
        if (bringForward) self->mainWindow_->show(false, telemetry::MDValues::click_on_icon);
    });
}

void MainPresenter::setLoadingState(const MainViewModel::LoadingState& loadingState) {
    DispatchQueue::main().async([weak = weak_from_this(), loadingState] {
        auto self = weak.lock();
        if (!self) return;
        if (auto model = self->mainWindow_->viewModel()) model->loadingState.send(loadingState);
    });
}

} // namespace velmora::app
