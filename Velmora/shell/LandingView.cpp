#include "Velmora/shell/LandingView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QShortcut>

#include "Velmora/app/SettingsManager.h"
#include "Velmora/shell/HomeView.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/Sidebar.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/shell/Velmora.h"
#include "Velmora/shell/Launch.h"
#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace {
using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;
} // namespace

LandingView::LandingView(std::shared_ptr<MainViewModel> mainViewModel, QWidget* parent)
    : QWidget(parent), mainViewModel_(std::move(mainViewModel)) {
    setObjectName("landingView");
    const auto& size = MainWindow::contentSize();
    setMinimumSize(size.width.minimum, size.height.minimum);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    content_ = new QWidget(this);
    content_->setObjectName("landingContent");
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(mainViewModel_, content_);
    home_ = new HomeView(mainViewModel_, content_);
    row->addWidget(sidebar_);
    row->addWidget(home_, 1);
    outer->addWidget(content_);
    // Nothing but the empty frame until the first page is chosen.
    content_->setVisible(false);
    sidebar_->raise();

    const std::pair<int, State> shortcuts[] = {
        {Qt::Key_1, State::landing(HomeState::ask_velmora())},
        {Qt::Key_2, State::landing(HomeState::memory())},
        {Qt::Key_3, State::landing(HomeState::learnVelmora())},
        {Qt::Key_4, State::landing(HomeState::settings(SettingsViewModel::Page::preferences))},
    };
    for (const auto& [key, page] : shortcuts) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, page] { select(page); });
    }
}

void LandingView::select(const State& page) {
    mainViewModel_->setState(page);
    MainViewModel::recordPageOpened(page, false);
}

void LandingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    checkTutorials();
}

void LandingView::checkTutorials() {
    if (tutorialsChecked_ || checking_) return;
    checking_ = true;
    auto& settings = SettingsManager::shared();
    settings.setCompletedOnboarding(true);
    settings.sendWillChange();
    QPointer<LandingView> self(this);
    LearnVelmoraManager::shared().fetchTutorials([self](bool allCompleted) {
        if (self) self->openLandingPage(allCompleted);
    });
}

void LandingView::openLandingPage(bool allCompleted) {
    // The answer came after the user left the landing view (signed out, say): it moves nothing.
    if (!isVisibleTo(window()) || !mainViewModel_->state.value().landingPage()) return;
    const State target = allCompleted ? State::landing(HomeState::ask_velmora()) : State::landing(HomeState::learnVelmora());
    if (mainViewModel_->state.value() == State::landing(HomeState::loading())) {
        if (auto* app = Velmora::shared()) app->mainMaestro().presenter().show(target);
    } else {
        // Another page was asked for meanwhile: switch without bringing the window forward.
        mainViewModel_->setState(target);
    }
    // The content shows as soon as the chosen page has replaced the loading one:
    // the home view hears of the state first (it subscribed first), so the
    // sidebar and the page come up together in one paint.
    revealWhenChosen_ = mainViewModel_->state.sink(DispatchQueue::main(), [this](const State& state) {
        const auto* page = state.landingPage();
        if (!page || page->is<HomeState::Loading>()) return;
        reveal();
    });
}

void LandingView::reveal() {
    if (tutorialsChecked_) return;
    tutorialsChecked_ = true;
    content_->setVisible(true);
    // The background start-up work held back for it goes on once it is on screen.
    afterFirstPaint(*content_, [] { AfterFirstContent::open(); });
    // Cancelling from inside its own delivery does not wait.
    revealWhenChosen_ = {};
}

} // namespace velmora::app
