#pragma once
// The block-list page of the privacy settings: a sentence, then a card with
// the two tabs (the user's own blocked items, the privacy categories) and
// the page of the selected tab.
#include <QWidget>
#include <memory>
#include <vector>

#include "Velmora/settings/SettingsBlocklistViewModel.h"
#include "Velmora/settings/SettingsParts.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QVBoxLayout;

namespace velmora::app {

class SettingsBlocklistView : public QWidget {
public:
    class LabelNumber;
    class BlocklistCell;

    explicit SettingsBlocklistView(std::shared_ptr<SettingsBlocklistViewModel> viewModel, QWidget* parent = nullptr);

    LabelNumber* tab(SettingsBlocklistViewModel::Page page) const;
    // The page under the tabs now ("myBlocklist" or "blockedCategories").
    QWidget* page() const { return page_; }
    std::vector<BlocklistCell*> cells() const;
    const std::shared_ptr<SettingsBlocklistViewModel>& viewModel() const { return viewModel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* makeMyBlocklist(bool redrawn);
    QWidget* makeCategories(bool redrawn);

    std::shared_ptr<SettingsBlocklistViewModel> viewModel_;
    LabelNumber* first_ = nullptr;
    LabelNumber* second_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    QWidget* page_ = nullptr;
    std::optional<SettingsBlocklistViewModel::Page> shownPage_;
    std::vector<BlocklistCell*> cells_;
    std::vector<Cancellable> subscriptions_;
};

// A tab: its text and a round count badge.
class SettingsBlocklistView::LabelNumber : public QWidget {
public:
    LabelNumber(const QString& text, QWidget* parent = nullptr);
    void set(int number, bool isSelected);
    QLabel* textLabel() const { return text_; }
    QLabel* numberLabel() const { return number_; }
    bool isSelected() const { return selected_; }
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QLabel* text_;
    QLabel* number_;
    QWidget* badge_;
    bool selected_ = false;
};

// One blocked item; while hovered, the trash button that removes it.
class SettingsBlocklistView::BlocklistCell : public settings::HoverCell {
public:
    BlocklistCell(std::shared_ptr<SettingsBlocklistViewModel> viewModel, SettingsBlocklistViewModel::BlockedURL entry,
                  SettingsBlocklistViewModel::Section section, QWidget* parent = nullptr);
    const SettingsBlocklistViewModel::BlockedURL& entry() const { return entry_; }
    QWidget* trashButton() const { return trash_; }
    QLabel* nameLabel() const { return name_; }

protected:
    void hoverChanged(bool hovered) override;

private:
    std::weak_ptr<SettingsBlocklistViewModel> viewModel_;
    SettingsBlocklistViewModel::BlockedURL entry_;
    SettingsBlocklistViewModel::Section section_;
    QLabel* name_ = nullptr;
    QWidget* trash_ = nullptr;
};

} // namespace velmora::app
