#pragma once
// The owner of the application's windows: the main window, the status-bar
// item and the developer windows. `show(state:)` is how any part of the
// application switches the main window to a page (the features through the
// Navigator): it returns at once, from any thread, and the work happens
// later on the main queue in call order.
#include <QWidget>
#include <memory>

#include "Velmora/app/MainViewModel.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

class AppMenu;
class AudioTranscriptionPanel;
class DeveloperWindow;
class MainMaestro;
class MainWindow;
class StatusBarItem;

class MainPresenter : public std::enable_shared_from_this<MainPresenter> {
public:
    // Main thread: creates the main window for the view model.
    static std::shared_ptr<MainPresenter> make(const std::shared_ptr<MainViewModel>& mainViewModel);
    ~MainPresenter();

    MainWindow& mainWindow() { return *mainWindow_; }
    // The menu bar, made on first use (after the first window's first paint at launch).
    AppMenu& appMenu();

    // A state that differs from the current one becomes the view model's and
    // the window restyles for it; the window then comes forward. Once the
    // sign-in state is followed, a signed-in page asked for while no one is
    // signed in is refused (logged).
    void show(const MainViewModel::State& state);
    // The same without bringing the window forward (a quiet start).
    void update(const MainViewModel::State& state);
    // Nothing when the view model is gone.
    void setLoadingState(const MainViewModel::LoadingState& loadingState);
    // From now on signed-in pages need a signed-in session (main queue; the
    // coordinator calls it as it starts following the sign-in state).
    void requireSignedInSession() { sessionRequired_ = true; }

    // The status-bar item, made once routing has started (main queue).
    void createStatusBarMenu(MainMaestro& maestro);
    StatusBarItem* statusBarMenu() const { return statusBarMenu_.get(); }

    // The developer windows: made and shown on first use, brought forward afterwards.
    void displayEventStream();
    void displayDORList();
    void displayTelemetryList();
    void displayExtensionDebugWindow();
    void displayUploadQueue();
    // A fresh panel every time.
    void displayAudioTranscription();
    QWidget* developerWindow(const QString& objectName) const;

    MainPresenter(const MainPresenter&) = delete;
    MainPresenter& operator=(const MainPresenter&) = delete;

private:
    MainPresenter() = default;
    void apply(const MainViewModel::State& state, bool bringForward);

    bool sessionRequired_ = false;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<AppMenu> appMenu_;
    std::unique_ptr<StatusBarItem> statusBarMenu_;
    std::unique_ptr<DeveloperWindow> eventStreamWindow_, dorListWindow_, telemeryWindow_, extensionDebugWindow_,
        uploadQueueWindow_;
    // A panel also keeps itself until its outcome is told.
    std::shared_ptr<AudioTranscriptionPanel> audioTranscriptionWindow_;
    template <class W> void display(std::unique_ptr<DeveloperWindow> MainPresenter::*field);
};

} // namespace velmora::app
