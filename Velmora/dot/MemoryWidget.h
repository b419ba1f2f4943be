#pragma once
// Memory search inside the dot's card: a list of small rows (icon, title,
// age) above the card's search bar, its own placeholders, the empty view and
// a failed search as a line of text. A click on a row opens the item.
#include <QListView>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>
#include <string>

#include "Velmora/dot/widgets/CardPage.h"
#include "Velmora/memory/MemoryResultsView.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QStackedLayout;

namespace velmora::app {

class InvokedDotSearchBarView;

class MemoryInvokedList : public QListView {
public:
    MemoryInvokedList(MemoryResultsModel& model, QWidget* parent = nullptr);
    void checkPaging();
    std::optional<int> hoveredRow() const { return hoveredRow_; }
    static constexpr int rowHeight = 32 + 12 + 1 + 12; // content, spacing, divider, spacing

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MemoryResultsModel& model_;
    std::optional<int> hoveredRow_;
    PagingWatch paging_;
};

class MemoryWidget : public CardPage {
public:
    enum class Shown { error, loading, empty, list };
    static constexpr int invokedCardHeight = 656;
    static constexpr int searchBarHeight = 56;
    static constexpr int panelHeight = invokedCardHeight - searchBarHeight - 40;

    MemoryWidget(std::shared_ptr<MemoryViewModel> memoryViewModel, const CardWidgetActions& actions, QWidget* parent = nullptr);
    ~MemoryWidget() override;
    const std::shared_ptr<MemoryViewModel>& memoryViewModel() const { return memoryViewModel_; }
    InvokedDotSearchBarView* searchBar() const { return searchBar_; }
    MemoryInvokedList* list() const { return list_; }
    Shown shown() const { return shown_; }
    QWidget* panel() const { return panel_; }
    QWidget* current() const { return current_; }

private:
    void render();
    void showView(Shown shown, QWidget* view);

    std::shared_ptr<MemoryViewModel> memoryViewModel_;
    MemoryResultsModel* model_;
    InvokedDotSearchBarView* searchBar_ = nullptr;
    QWidget* panel_;
    QStackedLayout* stack_;
    MemoryInvokedList* list_;
    QWidget* current_ = nullptr;
    Shown shown_ = Shown::loading;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
