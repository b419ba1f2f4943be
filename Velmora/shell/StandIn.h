#pragma once
// What the main window needs of screens and services that are not built yet:
// a plain titled page and the settings tabs. Each
// shows only what the shell's screens rely on.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Velmora/settings/SettingsViewModel.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

class QLabel;

namespace velmora::app {

// A page with its title, centred, and optional actions below.
class StandInPage : public QWidget {
public:
    struct Action {
        QString title;
        QString objectName;
        std::function<void()> run;
    };

    StandInPage(const QString& objectName, const QString& title, const QString& detail = {}, std::vector<Action> actions = {},
                QWidget* parent = nullptr);
};

// The settings page: a tab per page; picking one sets the view model's page.
class StandInSettings : public QWidget {
public:
    explicit StandInSettings(std::shared_ptr<SettingsViewModel> viewModel, QWidget* parent = nullptr);

private:
    std::shared_ptr<SettingsViewModel> viewModel_;
    QLabel* page_ = nullptr;
    Cancellable subscription_;
};

} // namespace velmora::app
