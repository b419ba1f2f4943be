#include "Velmora/shell/MainPresenter.h"

#include "Velmora/shell/AppMenu.h"
#include "Velmora/shell/MainWindow.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

std::shared_ptr<MainPresenter> MainPresenter::make(const std::shared_ptr<MainViewModel>& mainViewModel) {
    std::shared_ptr<MainPresenter> presenter(new MainPresenter());
    presenter->mainWindow_ = std::make_unique<MainWindow>(mainViewModel);
    presenter->appMenu_ = std::make_unique<AppMenu>(QStringLiteral("Velmora"), presenter->mainWindow_.get());
    return presenter;
}

MainPresenter::~MainPresenter() {
    // The menu's actions live on in the window they were added to until the menu goes.
    appMenu_.reset();
}

void MainPresenter::show(const MainViewModel::State& state) { apply(state, true); }

void MainPresenter::update(const MainViewModel::State& state) { apply(state, false); }

void MainPresenter::apply(const MainViewModel::State& state, bool bringForward) {
    DispatchQueue::main().async([weak = weak_from_this(), state, bringForward] {
        auto self = weak.lock();
        if (!self) return;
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
