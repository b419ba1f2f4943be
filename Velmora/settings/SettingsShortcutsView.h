#pragma once
// The shortcuts page: the global shortcuts with their chips and recorder,
// and the fixed list of the shortcuts inside the application's window.
#include <QWidget>
#include <optional>
#include <vector>

#include "Velmora/app/KeyboardShortcuts.h"

class QLabel;

namespace velmora::app {

class VmButton;

class SettingsShortcutsView : public QWidget {
public:
    class Row;

    explicit SettingsShortcutsView(QWidget* parent = nullptr);
    ~SettingsShortcutsView() override;

    std::optional<KeyboardShortcutType> selectedType() const { return selectedType_; }
    // Opens the row's recorder, or closes it when it is the open one.
    void onSelected(KeyboardShortcutType type);
    void clearSelection();
    Row* row(KeyboardShortcutType type) const;
    const std::vector<Row*>& rows() const { return rows_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void installHooks();

    std::optional<KeyboardShortcutType> selectedType_;
    std::vector<Row*> rows_;
};

// One global shortcut: its label and either the chip or the open recorder.
class SettingsShortcutsView::Row : public QWidget {
public:
    Row(KeyboardShortcutType type, SettingsShortcutsView& page, QWidget* parent);
    KeyboardShortcutType type() const { return type_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // The chip's text now ("N/A" when nothing is stored).
    QString chipText() const;
    QWidget* chip() const { return chip_; }
    QLabel* chipLabel() const { return chipLabel_; }
    VmButton* closeButton() const { return close_; }
    QWidget* recorderBox() const { return box_; }
    KeyboardShortcuts::Recorder* recorder() const { return recorder_; }
    QLabel* labelView() const { return label_; }
    // Drops the chip and draws it anew.
    void reload();

private:
    void clearShortcut();
    void build();

    KeyboardShortcutType type_;
    SettingsShortcutsView& page_;
    bool selected_ = false;
    QLabel* label_ = nullptr;
    QWidget* chip_ = nullptr;
    QLabel* chipLabel_ = nullptr;
    VmButton* close_ = nullptr;
    QWidget* box_ = nullptr;
    KeyboardShortcuts::Recorder* recorder_ = nullptr;
};

} // namespace velmora::app
