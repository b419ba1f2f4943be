#include "Velmora/shell/MainView.h"

#include <QVBoxLayout>

#include "Velmora/app/SettingsManager.h"
#include "Velmora/permissions/PermissionsView.h"
#include "Velmora/shell/LandingView.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/Velmora.h"
#include "Velmora/signin/SplashScreen.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace {

using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;
using SignedInState = MainViewModel::SignedInState;
using LoadingState = MainViewModel::LoadingState;

void showState(const State& state) {
    if (auto* app = Velmora::shared()) app->mainMaestro().presenter().show(state);
}

std::string profileFirstName() {
    auto profile = Profile::current().load()->value();
    return profile ? profile->firstName : std::string();
}

} // namespace

MainView::MainView(std::shared_ptr<MainViewModel> viewModel, QWidget* parent) : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("mainView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    render();
    subscriptions_.push_back(viewModel_->state.sink(DispatchQueue::main(), [this](const State&) { render(); }));
    subscriptions_.push_back(viewModel_->loadingState.sink(DispatchQueue::main(), [this](const LoadingState&) { render(); }));
}

void MainView::replace(QWidget* next, Screen screen) {
    if (current_) {
        layout()->removeWidget(current_);
        current_->hide();
        current_->deleteLater();
    }
    current_ = next;
    screen_ = screen;
    if (current_) {
        layout()->addWidget(current_);
        current_->show();
    }
}

void MainView::render() {
    const auto loading = viewModel_->loadingState.value();
    const State state = viewModel_->state.value();
    using Step = AuthenticationViewModel::State::Step;
    using Signin = AuthenticationViewModel::State::Signin;
    // Each screen has a key; the same key again keeps the screen (and what the user did in it).
    const auto show = [this](Screen screen, const std::string& key, const std::function<QWidget*()>& make) {
        if (screen == screen_ && key == key_) return;
        replace(make ? make() : nullptr, screen);
        key_ = key;
    };
    const auto splash = [this](SplashScreen::Page page, Step step, std::function<void()> action = {}) {
        return new SplashScreen(SplashScreen::viewModelIn({Signin{step}}), std::move(page), std::nullopt, std::move(action), this);
    };
    if (loading.is<LoadingState::Loading>()) {
        show(Screen::loading, "loading", [=] { return splash(SplashScreen::Page::loading(), Step::common); });
    } else if (loading.is<LoadingState::Idle>()) {
        show(Screen::none, "idle", {});
    } else if (const auto* out = state.get<State::SignedOut>()) {
        if (out->error && *out->error == VelmoraError::loginLinkFailed()) {
            show(Screen::splash, "loginView(expired)", [this, message = out->error->description()] {
                auto model = AuthenticationViewModel::make({Signin{Step::loginLink}});
                model->errorMessage.send(ErrorMessage("", message));
                return new SplashScreen([model] { return model; }, SplashScreen::Page::loginView(), std::nullopt, {}, this);
            });
        } else {
            show(Screen::splash, "loginView", [=] { return splash(SplashScreen::Page::loginView(), Step::common); });
        }
    } else if (state.is<State::NotReady>()) {
        show(Screen::none, "notReady", {});
    } else if (state.is<State::FirstInstall>()) {
        show(Screen::splash, "weBringTheMagic", [=] { return splash(SplashScreen::Page::weBringTheMagic(), Step::common); });
    } else if (const auto* page = state.landingPage()) {
        if (page->is<HomeState::RecentlyVerified>()) {
            const auto name = profileFirstName();
            show(Screen::splash, "recentlyVerified(" + name + ")",
                 [=] { return splash(SplashScreen::Page::welcome(name), Step::loginLink); });
        } else if (page->is<HomeState::AllSet>()) {
            show(Screen::splash, "allSet", [=, this] { return splash(SplashScreen::Page::allSet(), Step::common, [this] { finishAllSet(); }); });
        } else {
            // The landing view stays while only its page changes: its pages keep their state.
            show(Screen::landing, "landing", [this] { return new LandingView(viewModel_, this); });
        }
    } else if (const auto* signedIn = state.get<State::SignedIn>()) {
        if (const auto* welcome = signedIn->state.get<SignedInState::WelcomeBeforePermission>()) {
            show(Screen::splash, "welcome(" + welcome->userName + ")", [=, this, name = welcome->userName] {
                return splash(SplashScreen::Page::welcome(name), Step::common, [this] { continueAfterWelcome(); });
            });
        } else {
            show(Screen::permissions, "permissions", [this] {
                // The steps sit at the top of the small permission window.
                auto* holder = new QWidget(this);
                holder->setObjectName("permissionsHolder");
                auto* column = new QVBoxLayout(holder);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(0);
                auto* walkthrough = new PermissionsView(*viewModel_, holder);
                walkthrough->setFixedSize(MainWindow::permissionsWidth, MainWindow::permissionsHeight);
                column->addWidget(walkthrough, 0, Qt::AlignTop | Qt::AlignHCenter);
                column->addStretch();
                return holder;
            });
        }
    }
}

void MainView::continueAfterWelcome() {
    auto& settings = SettingsManager::shared();
    settings.setIsFirstInstallBeforePermissions(false);
    Telemetry::recordV2(telemetry::Command::permissions_started, {});
    showState(State::permissions());
}

void MainView::finishAllSet() {
    viewModel_->shouldPresentAllSet = false;
    Telemetry::recordV2(telemetry::Command::onboarding_completed, {});
    showState(State::landing(HomeState::loading()));
}

} // namespace velmora::app
