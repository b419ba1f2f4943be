#pragma once
// The block-list page of the privacy settings: a sentence, then a card with
// the two tabs (the user's own blocked items, the privacy categories) and
// the page of the selected tab.
#include <QListView>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "Velmora/settings/SettingsBlocklistViewModel.h"
#include "Velmora/settings/SettingsParts.h"
#include "VelmoraKit/core/Cancellable.h"

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QVBoxLayout;

namespace velmora::app {

class SettingsBlocklistView : public QWidget {
public:
    class LabelNumber;
    class ItemList;

    explicit SettingsBlocklistView(std::shared_ptr<SettingsBlocklistViewModel> viewModel, QWidget* parent = nullptr);

    LabelNumber* tab(SettingsBlocklistViewModel::Page page) const;
    // The page under the tabs now ("myBlocklist" or "blockedCategories").
    QWidget* page() const { return page_; }
    // The list of the user's blocked items; null while the page shows none.
    ItemList* itemList() const { return itemList_; }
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
    ItemList* itemList_ = nullptr;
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

// The user's blocked items, section by section: the top padding, then per
// section with items its header, its items and a gap. One painted row per
// item, so thousands cost no more than a screenful. The row under the
// pointer shows its trash, and a click on it removes the item at once; with
// the keyboard, the current item shows it and Space or Return removes it.
class SettingsBlocklistView::ItemList : public QListView {
public:
    enum class Kind { topPadding, header, item, gap };
    // Each row's kind (an int of Kind) and section (an int of Section); an
    // item's display text is its name.
    static constexpr int kindRole = Qt::UserRole + 1;
    static constexpr int sectionRole = Qt::UserRole + 2;

    explicit ItemList(std::shared_ptr<SettingsBlocklistViewModel> viewModel, QWidget* parent = nullptr);

    // Takes the view model's lists again. A single removal takes out its
    // rows alone, so the rest keep their place and the scroll position.
    void reload();
    // The row under the pointer, -1 when none.
    int hoveredRow() const { return hoveredRow_; }
    // Whether a row shows its trash: under the pointer, or current while the list has the keyboard's focus.
    bool showsTrash(int row) const;
    // Where an item row's trash is drawn, in the viewport; empty for other rows.
    QRect trashRect(int row) const;
    // The row of the item with this name, -1 when none.
    int rowOf(const QString& name) const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    class Model;
    class Delegate;

    // The item row at a point of the viewport, -1 when none.
    int itemRowAt(QPoint point) const;
    void setHoveredRow(int row);
    void remove(int row);

    std::weak_ptr<SettingsBlocklistViewModel> viewModel_;
    Model* model_;
    int hoveredRow_ = -1;
    // Where the pointer last was over the list.
    std::optional<QPoint> pointer_;
};

} // namespace velmora::app
