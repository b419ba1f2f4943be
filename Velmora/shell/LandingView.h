#pragma once
// The signed-in main window once onboarding is over: the sidebar beside the
// home view. When it first comes on screen it marks onboarding as completed,
// asks the tutorial checklist whether everything is done and opens the Ask
// panel or the checklist; Ctrl+1 to Ctrl+4 switch between the main pages.
#include <QWidget>
#include <memory>

#include "Velmora/app/MainViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class HomeView;
class Sidebar;

class LandingView : public QWidget {
public:
    LandingView(std::shared_ptr<MainViewModel> mainViewModel, QWidget* parent = nullptr);

    bool tutorialsChecked() const { return tutorialsChecked_; }
    Sidebar& sidebar() { return *sidebar_; }
    HomeView& homeView() { return *home_; }

    void checkTutorials();
    void openLandingPage(bool allCompleted);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void select(const MainViewModel::State& page);
    void reveal();

    std::shared_ptr<MainViewModel> mainViewModel_;
    bool tutorialsChecked_ = false;
    bool checking_ = false;
    QWidget* content_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    HomeView* home_ = nullptr;
    // Waits for the first page to be in place before the content shows.
    Cancellable revealWhenChosen_;
};

} // namespace velmora::app
