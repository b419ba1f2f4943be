#include "Velmora/shell/MainWindow.h"

#include "Platform/Workspace.h"
#include "Velmora/settings/SettingsManager.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace {
constexpr const char* privacySettingsURL = "x-apple.systempreferences:com.apple.preference.security";
}

MainWindow::MainWindow(const std::shared_ptr<MainViewModel>& mainViewModel) : QWidget(nullptr), mainViewModel_(mainViewModel) {
    setWindowTitle("Velmora");
    const auto state = mainViewModel->state.value();
    adapt(state, state);
}

MainWindow::~MainWindow() = default;

void MainWindow::adapt(const MainViewModel::State&, const MainViewModel::State& to) {
    if (to.is<MainViewModel::State::SignedIn>() &&
        to.get<MainViewModel::State::SignedIn>()->state.is<MainViewModel::SignedInState::Permissions>()) {
        resize(320, 540);
    } else {
        resize(1250, 760);
    }
}

void MainWindow::show(bool record, telemetry::MDValues source) {
    auto model = viewModel();
    if (model && model->state.value() == MainViewModel::State::permissions()) {
        QWidget::show();
        platform::Workspace::shared()->openURLWithDefaultApplication(privacySettingsURL);
        return;
    }
    if (!isVisible()) QWidget::show();
    raise();
    activateWindow();
    if (record) recordOpen(source);
}

void MainWindow::recordOpen(telemetry::MDValues source) {
    auto model = viewModel();
    if (!model) return;
    std::map<telemetry::MDKeys, JSON> data{
        {telemetry::MDKeys::onStart, JSON("false")},
        {telemetry::MDKeys::modality, JSON(std::string(telemetry::rawValue(source)))},
        {telemetry::MDKeys::onboarding_complete, JSON(SettingsManager::shared().completedOnboarding() ? "true" : "false")},
        {telemetry::MDKeys::login_status, JSON(AuthRepository::shared().authState.value().isSignedIn() ? "true" : "false")},
    };
    if (const auto* page = model->state.value().landingPage()) {
        using HomeState = MainViewModel::HomeState;
        const char* name = page->is<HomeState::Settings>()       ? "settings_page_opened"
                           : page->is<HomeState::AskVelmora>()   ? "ask_velmora_page_opened"
                           : page->is<HomeState::Memory>()       ? "memory_page_opened"
                           : page->is<HomeState::LearnVelmora>() ? "learn_velmora_page_opened"
                                                                 : nullptr;
        if (name) data[telemetry::MDKeys::source] = JSON(name);
    }
    Telemetry::record(telemetry::Command::velmora_opened, data);
}

} // namespace velmora::app
