#pragma once
// The page part of the landing view: settings, the Ask panel, a meeting,
// memory search or the tutorial checklist, chosen by the landing state. Its
// pages' own view models live as long as it does, and the settings page and
// the main state stay on the same settings page in both directions.
#include <QWidget>
#include <memory>

#include "Velmora/app/MainViewModel.h"
#include "Velmora/app/SettingsViewModel.h"
#include "Velmora/memory/MemoryNavigationViewModel.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class HomeView : public QWidget {
public:
    HomeView(std::shared_ptr<MainViewModel> mainViewModel, QWidget* parent = nullptr);

    QWidget* page() const { return page_; }
    const std::shared_ptr<SettingsViewModel>& settingsViewModel() const { return settingsViewModel_; }

    void selectSettingsPage(SettingsViewModel::Page page);
    void showSettings(SettingsViewModel::Page page);
    // A deleted meeting leaves both memory result lists, the others keep their order.
    void removeMemoryItem(const std::string& id);

    MemoryViewModel& allMemory() { return *allMemory_; }
    MemoryViewModel& meetingsMemory() { return *meetingsMemory_; }
    MemoryNavigationViewModel& memoryNavigation() { return *memoryNavigation_; }

private:
    void render(const MainViewModel::State& state);
    void replace(QWidget* next, const QString& kind);

    std::shared_ptr<MainViewModel> mainViewModel_;
    std::shared_ptr<SettingsViewModel> settingsViewModel_ = std::make_shared<SettingsViewModel>(SettingsViewModel::Page::preferences);
    std::shared_ptr<MemoryNavigationViewModel> memoryNavigation_ = std::make_shared<MemoryNavigationViewModel>();
    std::shared_ptr<MemoryViewModel> allMemory_ = std::make_shared<MemoryViewModel>(MemoryNavigationViewModel::Page::all, false);
    std::shared_ptr<MemoryViewModel> meetingsMemory_ = std::make_shared<MemoryViewModel>(MemoryNavigationViewModel::Page::meetings, false);
    QWidget* page_ = nullptr;
    QString kind_;
    // The number of the last link that made memory search again: one search per link.
    std::uint64_t lastLinkedSearch_ = 0;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
