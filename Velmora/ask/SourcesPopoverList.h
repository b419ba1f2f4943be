#pragma once
// The sources attached to an Ask thread, as a popover: one row per source,
// a list view over the model's sources with a delegate that paints each row.
// For the thread's owner a row highlights under the pointer, opens its source
// on a click and offers a trash button; the chat bar's popover adds an "Add
// sources to this thread" row. Everybody else only sees the list.
//
//   new SourcesPopoverList(count, shown, isMe, [&] { openSheet(); }, chat, thread);   // the chat bar's
//   new SourcesPopoverList(model, shown, isEditable, false, {});                      // the sheet's
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/SourcesSelectionModalViewModel.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Popover.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QVBoxLayout;

namespace velmora::app {

class AskVelmoraViewModel;

// The popover's rows: the sources in the model's order.
class SourcesPopoverModel : public QAbstractListModel {
public:
    explicit SourcesPopoverModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    // Resets only when the sources differ.
    void setSources(std::vector<std::shared_ptr<MemoryItem>> sources);
    const std::shared_ptr<MemoryItem>* source(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The title as the row shows it: plain, without the marks of the search that found the source.
    static QString title(const MemoryItem& item);

private:
    std::vector<std::shared_ptr<MemoryItem>> sources_;
};

// Paints a source row: its application's icon, its title elided to one line,
// and, on the row under the pointer of an editable list, a highlight and the
// trash button.
class SourcesPopoverRowDelegate : public QStyledItemDelegate {
public:
    explicit SourcesPopoverRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void setEditable(bool editable) { isEditable_ = editable; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's cell (the gap to the next row lies below it) and its trash button.
    static QRect cellRect(const QRect& row);
    static QRect trashRect(const QRect& row);
    void setHovered(std::optional<int> row) { hovered_ = row; }
    std::optional<int> hovered() const { return hovered_; }

private:
    bool isEditable_ = false;
    std::optional<int> hovered_;
    mutable std::map<std::string, QImage> icons_; // by application
};

class SourcesPopoverList : public QWidget {
public:
    static constexpr int cellHeight = 40;
    static constexpr int cellSpacing = 6;
    static constexpr int spaceBetweenCellsAndButton = 10;
    static constexpr int verticalParentPadding = 16;
    static constexpr int addSourcesButtonHeight = 26;
    static constexpr int maxPopoverHeight = 407;

    // A new model of the thread's sources; editable and with the add row when `isMe`.
    SourcesPopoverList(Binding<int> sourcesNumber, Binding<bool> shouldDisplayPopover, AskVelmoraViewModel& askVelmoraViewModel,
                       AskVelmoraThreadPtr thread, bool isMe, std::function<void()> onAddSourcesTap, QWidget* parent = nullptr);
    // Over a model of the caller's; the count is not reported.
    SourcesPopoverList(std::shared_ptr<SourcesSelectionModalViewModel> model, Binding<bool> shouldDisplayPopover, bool isEditable,
                       bool shouldShowAddSources, std::function<void()> onAddSourcesTap, QWidget* parent = nullptr);
    ~SourcesPopoverList() override;

    // The list's height for `n` sources.
    static int heightFor(int n, bool withAddRow);

    const std::shared_ptr<SourcesSelectionModalViewModel>& sourcesViewModel() const { return model_; }
    QWidget* addSourcesButton() const { return add_; }
    QListView* list() const { return list_; }
    int rowCount() const { return rows_.rowCount(); }
    QString rowTitle(int row) const;
    // Where a row and its trash button are, in the list's viewport.
    QRect rowRect(int row) const;
    QRect trashRect(int row) const;
    // The row whose trash button shows.
    std::optional<int> trashShownRow() const;
    QLabel* errorLabel() const { return error_; }

    // What the list view hands on.
    void hoverRow(std::optional<int> row);
    void tapRow(int row, const QPoint& at);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(std::function<void()> onAddSourcesTap);
    void renderRows();
    void countChanged(int value);
    void updateHeight();
    void open(const MemoryItem& source);
    void remove(std::shared_ptr<MemoryItem> source);

    Binding<int> sourcesNumber_;
    Binding<bool> shouldDisplayPopover_;
    bool isEditable_ = false;
    bool shouldShowAddSources_ = false;
    int lastCount_ = 0;
    std::shared_ptr<SourcesSelectionModalViewModel> model_;
    QListView* list_ = nullptr;
    SourcesPopoverModel rows_;
    SourcesPopoverRowDelegate delegate_;
    std::optional<std::string> hoveredId_; // a row keeps its highlight across a reset
    QWidget* add_ = nullptr;
    QLabel* error_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

// The popover a sources list is shown in, the list filling its card through
// the returned column.
Popover* makeSourcesPopup(QWidget* window, const QString& objectName, QVBoxLayout*& column);
// Shows `popup` with its arrow at `anchor`, below it where there is room.
void showPopupBelow(QWidget& popup, const QWidget& anchor);
// Hides and deletes the popup `slot` holds, clearing `slot` first: the hide
// reports back to whoever watches the popup, which then finds nothing shown.
void dismissPopup(QWidget*& slot);

} // namespace velmora::app
