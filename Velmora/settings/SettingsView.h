#pragma once
// The settings state of the main window: the sidebar of the six pages beside
// the page container, which shows the page the view model names.
#include <QWidget>
#include <memory>
#include <optional>

#include "Velmora/app/SettingsViewModel.h"
#include "Velmora/ui/controls/VmButton.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;

namespace velmora::app {

class SettingsSidebar : public QWidget {
public:
    class NavigationButton;

    explicit SettingsSidebar(std::shared_ptr<SettingsViewModel> settingsViewModel, QWidget* parent = nullptr);
    NavigationButton* button(SettingsViewModel::Page page) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<SettingsViewModel> viewModel_;
    std::vector<NavigationButton*> buttons_;
    Cancellable subscription_;
};

// One sidebar entry: an icon tile and a label; hovered and selected look alike.
class SettingsSidebar::NavigationButton : public VmButton {
public:
    NavigationButton(std::shared_ptr<SettingsViewModel> settingsViewModel, SettingsViewModel::Page page,
                     QWidget* parent = nullptr);
    bool highlighted() const;
    QLabel* labelView() const { return label_; }
    QColor tileColor() const;
    QColor tint() const;
    void refresh();

private:
    class Tile;
    std::shared_ptr<SettingsViewModel> viewModel_;
    SettingsViewModel::Page page_;
    Tile* tile_ = nullptr;
    QLabel* label_ = nullptr;
};

// The page container: the current page's view, built afresh on every
// publication of the page, padded 70 / 56 / 24, with the page's usage event.
class SettingsHomeView : public QWidget {
public:
    explicit SettingsHomeView(std::shared_ptr<SettingsViewModel> settingsViewModel, QWidget* parent = nullptr);
    QWidget* page() const { return page_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(SettingsViewModel::Page page);

    std::shared_ptr<SettingsViewModel> viewModel_;
    QWidget* page_ = nullptr;
    std::optional<SettingsViewModel::Page> shownPage_;
    Cancellable subscription_;
};

class SettingsView : public QWidget {
public:
    explicit SettingsView(std::shared_ptr<SettingsViewModel> settingsViewModel, QWidget* parent = nullptr);
    SettingsSidebar* sidebar() const { return sidebar_; }
    SettingsHomeView* home() const { return home_; }

private:
    SettingsSidebar* sidebar_;
    SettingsHomeView* home_;
};

// The sidebar's label and icon of a page.
QString sidebarLabel(SettingsViewModel::Page page);
std::string_view sidebarIcon(SettingsViewModel::Page page);
inline constexpr SettingsViewModel::Page allSettingsPages[] = {
    SettingsViewModel::Page::preferences, SettingsViewModel::Page::privacy,  SettingsViewModel::Page::calendars,
    SettingsViewModel::Page::shortcuts,   SettingsViewModel::Page::account, SettingsViewModel::Page::help_and_support};

} // namespace velmora::app
