#pragma once
// The one window of the application's own screens. It follows the main view
// model's state, restyling itself for every state, and records a usage event
// when the user opens it from the Dock icon or the dot's card.
#include <QWidget>
#include <memory>

#include "Velmora/shell/MainViewModel.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

class MainWindow : public QWidget {
public:
    explicit MainWindow(const std::shared_ptr<MainViewModel>& mainViewModel);
    ~MainWindow() override;

    // Null once the view model is gone.
    std::shared_ptr<MainViewModel> viewModel() const { return mainViewModel_.lock(); }

    // Restyles for a change of state.
    void adapt(const MainViewModel::State& from, const MainViewModel::State& to);
    // Brings the window forward; during the permission walkthrough the
    // privacy settings open instead and nothing is recorded.
    void show(bool recordOpen, telemetry::MDValues source);
    void recordOpen(telemetry::MDValues source);

private:
    std::weak_ptr<MainViewModel> mainViewModel_;
};

} // namespace velmora::app
