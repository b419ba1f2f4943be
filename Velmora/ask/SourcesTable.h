#pragma once
// The body of the sources sheet: the four categories side by side, each a
// column with its selected group (folded under a counting header) and its
// search results; or, by the selection model's state, a hint to type, a
// skeleton, the error panel or the no-results view.
//
// A column is a list view over a model of its rows with a delegate that
// paints each source as a cell: icon, title (bold and underlined runs), age
// and a plus or trash button. Hovering a cell for 0.2 s previews its source;
// a click asks for the opposite selection 0.05 s later; the row 15 from the
// end of the results asks for the next page whenever it comes into view.
//
//   auto* table = new SourcesTableView(model, this);
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "Velmora/ask/SourcesSelectionModalViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;

namespace velmora::app {

class SourcePopoverImagePreview;
class VmButton;

inline constexpr int sourcesColumnWidth = 360;

// The rows of one column: the selected group (when unfolded), then the results.
class SourcesColumnModel : public QAbstractListModel {
public:
    struct Row {
        std::shared_ptr<MemoryItem> item;
        bool inSelectedGroup = false;
        bool first = false; // of its part
        bool last = false;
        bool isSelected = false;
    };
    explicit SourcesColumnModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    // Rows that only grew at the end are inserted; anything else resets.
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    const Row* row(int index) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Row> rows_;
};

// Paints a source cell (SourcesTableCellView) in its row's place.
class SourcesCellDelegate : public QStyledItemDelegate {
public:
    static constexpr int cellHeight = 78;
    static constexpr int selectedCellWidth = sourcesColumnWidth - 16;
    explicit SourcesCellDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cell's own rectangle inside its row.
    static QRect cellRect(const QRect& row, const SourcesColumnModel::Row& r, bool expanded);
    void setHovered(std::optional<int> row) { hovered_ = row; }
    void setExpanded(bool expanded) { expanded_ = expanded; }

private:
    std::optional<int> hovered_;
    bool expanded_ = false;
    mutable std::map<std::string, QImage> icons_; // by application
};

// "N Source(s) Selected" and the chevron that folds the group.
class SelectedSourcesToggleView : public QWidget {
public:
    SelectedSourcesToggleView(std::function<void()> toggle, QWidget* parent = nullptr);
    void render(int count, bool expanded);
    static QString countText(int count);
    QLabel* countLabel() const { return count_; }
    VmButton* chevron() const { return chevron_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* count_ = nullptr;
    VmButton* chevron_ = nullptr;
    QLabel* chevronIcon_ = nullptr;
};

class SourcesTableColumnView : public QWidget {
public:
    explicit SourcesTableColumnView(SourcesCategory& category, QWidget* parent = nullptr);
    ~SourcesTableColumnView() override;

    SourcesCategory& category() const { return category_; }
    bool isSelectedGroupExpanded() const { return expanded_; }
    void setSelectedGroupExpanded(bool expanded);
    SelectedSourcesToggleView* toggle() const { return toggle_; }
    QListView* list() const { return list_; }
    SourcesColumnModel& columnModel() { return model_; }
    // The preview open now, if any.
    SourcePopoverImagePreview* preview() const { return preview_; }
    std::optional<int> popoverRow() const { return popoverRow_; }

    // What the list view hands on.
    void hoverRow(std::optional<int> row);
    void tapRow(int row);
    void rowsShown(int first, int last);

private:
    void rebuild();
    void showPreview(int row);
    void closePreview();

    SourcesCategory& category_;
    bool expanded_ = false;
    SelectedSourcesToggleView* toggle_ = nullptr;
    QListView* list_ = nullptr;
    SourcesColumnModel model_;
    SourcesCellDelegate delegate_;
    std::optional<int> hoveredRow_;
    std::optional<int> popoverRow_;
    std::set<int> shownRows_;
    SourcePopoverImagePreview* preview_ = nullptr;
    std::uint64_t previewGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Cancellable> subs_; // last: cancelled first
};

class SourcesTableLoadingView : public QWidget {
public:
    SourcesTableLoadingView(int numberOfRows, int numberOfColumns, QWidget* parent = nullptr);
};

class SourcesTableEmptyQueryView : public QWidget {
public:
    explicit SourcesTableEmptyQueryView(QWidget* parent = nullptr);
};

class SourcesTableView : public QWidget {
public:
    explicit SourcesTableView(std::shared_ptr<SourcesSelectionModalViewModel> viewModel, QWidget* parent = nullptr);
    ~SourcesTableView() override;

    // "error", "hint", "loading", "table" or "empty".
    QString shownState() const { return shown_; }
    std::vector<SourcesTableColumnView*> columns() const;
    // The titles of the columns shown, in order.
    std::vector<QString> columnTitles() const;
    int dividerCount() const;
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void render();
    void renderTable();
    void showState(QWidget* view, const QString& name);

    std::shared_ptr<SourcesSelectionModalViewModel> viewModel_;
    QStackedWidget* stack_ = nullptr;
    QWidget* tablePage_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QHBoxLayout* columnsRow_ = nullptr;
    std::vector<SourcesTableColumnView*> allColumns_; // one per category, children of the table
    QString shown_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
