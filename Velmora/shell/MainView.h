#pragma once
// The main window's root view: the screen for the main state — the sign-in
// splash pages, the permission walkthrough or the signed-in landing view —
// or the splash screen's loading page while the whole window is loading.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/app/MainViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class MainView : public QWidget {
public:
    enum class Screen { none, loading, splash, permissions, landing };

    MainView(std::shared_ptr<MainViewModel> viewModel, QWidget* parent = nullptr);

    Screen screen() const { return screen_; }
    QWidget* current() const { return current_; }

    // The two steps of onboarding this view owns.
    void continueAfterWelcome();
    void finishAllSet();

private:
    void render();
    void replace(QWidget* next, Screen screen);

    std::shared_ptr<MainViewModel> viewModel_;
    std::string key_;
    QWidget* current_ = nullptr;
    Screen screen_ = Screen::none;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
