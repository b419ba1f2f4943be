#pragma once
// The one window of the application's own screens. It follows the main view
// model's state, restyling itself for each (title bar, background, level,
// size and place), is moved by dragging its background, follows System
// Settings for a moment during the permission walkthrough, and records a
// usage event when the user opens it from the Dock icon or the dot's card.
#include <QPoint>
#include <QWidget>
#include <memory>
#include <optional>

#include "Velmora/app/MainViewModel.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

class MainView;

class MainWindow : public QWidget {
public:
    // The window's size record: minimum, ideal (following the user's resizing) and maximum.
    struct Range {
        int minimum;
        int ideal;
        int maximum;
    };
    struct ContentSize {
        Range width{950, 1250, QWIDGETSIZE_MAX};
        Range height{600, 760, QWIDGETSIZE_MAX};
    };
    static ContentSize& contentSize();

    static constexpr int permissionsWidth = 320;
    static constexpr int permissionsHeight = 540;

    explicit MainWindow(const std::shared_ptr<MainViewModel>& mainViewModel);
    ~MainWindow() override;

    // Null once the view model is gone.
    std::shared_ptr<MainViewModel> viewModel() const { return mainViewModel_.lock(); }
    MainView& mainView() { return *mainView_; }

    void styleForFirstInstall();
    void styleForLanding(const MainViewModel::HomeState& page);
    void styleForWelcome();
    void styleForPermissions();
    void styleForSignedOut();
    void styleForNotReady();

    // Restyles and places the window for a change of state.
    void adapt(const MainViewModel::State& from, const MainViewModel::State& to);
    // Brings the window forward; during the permission walkthrough the
    // privacy settings open instead and nothing is recorded.
    void show(bool recordOpen, telemetry::MDValues source);
    void recordOpen(telemetry::MDValues source);

    bool isTitled() const { return titled_; }
    bool isClearBackground() const { return clear_; }
    bool isFloating() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    bool isResizable() const { return resizable_; }
    bool isMovableByBackground() const { return movableByBackground_; }
    bool tracksSystemPreferences() const { return shouldTrackSystemPreferences_; }

    // One step of following System Settings (tests drive it).
    void trackSystemPreferences();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFlags(bool titled, bool clear, bool floating, std::optional<bool> resizable);
    void setFrameKeepingOrigin(int width, int height);
    void centre();
    void scheduleTracking();
    void placeBeside(const QRectF& rect);
    void openPrivacySettings();

    std::optional<QPoint> initialLocation_;
    std::weak_ptr<MainViewModel> mainViewModel_;
    bool shouldTrackSystemPreferences_ = false;
    bool titled_ = false;
    bool clear_ = true;
    bool resizable_ = false;
    bool movableByBackground_ = true;
    int trackingGeneration_ = 0;
    MainView* mainView_ = nullptr;
};

} // namespace velmora::app
