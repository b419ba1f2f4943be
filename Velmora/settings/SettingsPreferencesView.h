#pragma once
// The preferences page: General switches, the applications the dot is
// hidden in (each can be turned back on) and automatic transcription per
// meeting application.
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "Velmora/settings/PreferencesViewModel.h"
#include "Velmora/settings/SettingsParts.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {
class VmToggle;
}

namespace velmora::app {

class SettingsPreferencesView : public QWidget {
public:
    using Section = PreferencesViewModel::Section;
    class TurnedOffAppCell;
    class AutoTranscriptAppCell;

    SettingsPreferencesView(std::shared_ptr<PreferencesViewModel> model, Section selectedSection = Section::general,
                            QWidget* parent = nullptr);

    Section selectedSection() const { return selected_; }
    void select(Section section);
    settings::UnderlinedTab* tab(Section section) const;
    // The switch of a General row by its usage-event source ("show_in_dock", ...); null when absent.
    VmToggle* generalToggle(const std::string& source) const;
    QLabel* folderPath() const { return folderPath_; }
    std::vector<TurnedOffAppCell*> turnedOffCells() const;
    std::vector<AutoTranscriptAppCell*> autoTranscribeCells() const;
    const std::shared_ptr<PreferencesViewModel>& model() const { return model_; }

private:
    void buildTabs();
    QWidget* buildGeneral();
    void renderTurnedOff(const std::vector<PreferencesViewModel::TurnedOffApp>& apps);
    void buildAutoTranscribe(const std::map<std::string, bool>& apps);
    void renderTabs();

    std::shared_ptr<PreferencesViewModel> model_;
    Section selected_;
    QWidget* tabRow_ = nullptr;
    std::map<Section, settings::UnderlinedTab*> tabs_;
    QLabel* description_ = nullptr;
    QStackedWidget* sections_ = nullptr;
    QWidget* hiddenList_ = nullptr;
    QVBoxLayout* hiddenColumn_ = nullptr;
    QWidget* autoList_ = nullptr;
    std::map<std::string, VmToggle*> generalToggles_;
    QLabel* folderPath_ = nullptr;
    QWidget* folderRow_ = nullptr;
    std::vector<TurnedOffAppCell*> hiddenCells_;
    std::vector<AutoTranscriptAppCell*> autoCells_;
    std::vector<Cancellable> subscriptions_;
};

// One hidden application; while hovered, the time left and the trash button.
class SettingsPreferencesView::TurnedOffAppCell : public settings::HoverCell {
public:
    TurnedOffAppCell(PreferencesViewModel::TurnedOffApp app, std::function<void()> onRemove, QWidget* parent = nullptr);
    const PreferencesViewModel::TurnedOffApp& app() const { return app_; }
    QString timeLeft() const { return timeLeft_; }
    // "Hidden - <time left>", shown while hovered.
    QLabel* hiddenLabel() const { return hidden_; }
    QWidget* trashButton() const { return trash_; }
    QLabel* nameLabel() const { return name_; }
    bool timerRunning() const { return timer_.isValid(); }
    // The text for the end of a turn-off seen at `now`: "%02d:%02d:%02d".
    static QString countdown(const QDateTime& end, const QDateTime& now);

protected:
    void hoverChanged(bool hovered) override;

private:
    void tick();

    PreferencesViewModel::TurnedOffApp app_;
    std::function<void()> onRemove_;
    QString timeLeft_ = "Permanently";
    QLabel* name_ = nullptr;
    QLabel* hidden_ = nullptr;
    QWidget* trash_ = nullptr;
    ClockTimer timer_;
};

class SettingsPreferencesView::AutoTranscriptAppCell : public settings::HoverCell {
public:
    AutoTranscriptAppCell(const QString& appName, const QImage& icon, bool isSelected, std::function<void(bool)> onToggle,
                          QWidget* parent = nullptr);
    bool toggleOn() const { return toggleOn_; }
    VmToggle* toggle() const { return toggle_; }
    QString appName() const { return appName_; }

private:
    QString appName_;
    bool toggleOn_;
    VmToggle* toggle_ = nullptr;
};

} // namespace velmora::app
