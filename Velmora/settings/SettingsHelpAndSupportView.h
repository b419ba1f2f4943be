#pragma once
// The help page: four ways to get help, the browser extension's stores, and
// a footer with the version, the release notes and an update check.
#include <QWidget>
#include <functional>
#include <vector>

#include "Velmora/settings/SettingsParts.h"

class QLabel;

namespace velmora::app {

class VmPillButton;

class SettingsHelpAndSupportView : public QWidget {
public:
    class HelpAndSupportCardView;

    // `checkForUpdates` asks the updater (the application's coordinator by default).
    explicit SettingsHelpAndSupportView(QWidget* parent = nullptr, std::function<void()> checkForUpdates = {});

    std::vector<HelpAndSupportCardView*> cards() const { return cards_; }
    QLabel* versionLabel() const { return version_; }
    VmPillButton* releaseNotesButton() const { return releaseNotes_; }
    VmPillButton* updatesButton() const { return updates_; }
    VmPillButton* chromeButton() const { return chrome_; }
    VmPillButton* safariButton() const { return safari_; }

private:
    std::vector<HelpAndSupportCardView*> cards_;
    QLabel* version_ = nullptr;
    VmPillButton* releaseNotes_ = nullptr;
    VmPillButton* updates_ = nullptr;
    VmPillButton* chrome_ = nullptr;
    VmPillButton* safari_ = nullptr;
};

// One help card: icon and title, then the description; a click anywhere on it acts.
class SettingsHelpAndSupportView::HelpAndSupportCardView : public settings::Card {
public:
    HelpAndSupportCardView(QWidget* iconView, const QString& title, const QString& description, std::function<void()> action,
                           QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    bool hovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QLabel* title_;
    std::function<void()> action_;
    bool hovered_ = false;
};

} // namespace velmora::app
