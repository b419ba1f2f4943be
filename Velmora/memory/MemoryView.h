#pragma once
// The memory page of the main window: the page buttons ("All Memory",
// "Meetings"), the search bar and the grid/list switch above the page's
// filters and results. The home view owns the three view models.
#include <QAbstractButton>
#include <QWidget>
#include <memory>

#include "Velmora/memory/MemoryNavigationViewModel.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QHBoxLayout;
class QVBoxLayout;

namespace velmora::app {

class MemoryFiltersView;
class MemoryResultsView;
class MemoryViewToggle;
class QueryBar;

class NavigationButton : public QAbstractButton {
public:
    NavigationButton(std::shared_ptr<MemoryNavigationViewModel> model, MemoryNavigationViewModel::Page page, QWidget* parent = nullptr);
    bool hovered() const { return hovered_; }
    QColor titleColor() const;
    bool underlined() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::shared_ptr<MemoryNavigationViewModel> model_;
    MemoryNavigationViewModel::Page page_;
    bool hovered_ = false;
    Cancellable subscription_;
};

class MemoryNavigationView : public QWidget {
public:
    explicit MemoryNavigationView(std::shared_ptr<MemoryNavigationViewModel> model, QWidget* parent = nullptr);
    NavigationButton* button(MemoryNavigationViewModel::Page page) const;
};

// One page's filters above its results.
class MemoryHomeView : public QWidget {
public:
    MemoryHomeView(std::shared_ptr<MemoryViewModel> memoryViewModel, bool filterViewVisible, QWidget* parent = nullptr);
    MemoryFiltersView* filters() const { return filters_; }
    MemoryResultsView* results() const { return results_; }
    const std::shared_ptr<MemoryViewModel>& memoryViewModel() const { return viewModel_; }

private:
    std::shared_ptr<MemoryViewModel> viewModel_;
    MemoryFiltersView* filters_ = nullptr;
    MemoryResultsView* results_;
};

class MemoryView : public QWidget {
public:
    MemoryView(std::shared_ptr<MemoryNavigationViewModel> navigation, std::shared_ptr<MemoryViewModel> allMemory,
               std::shared_ptr<MemoryViewModel> meetingsMemory, QWidget* parent = nullptr);
    ~MemoryView() override;

    MemoryNavigationView* navigationView() const { return navigation_; }
    QueryBar* queryBar() const { return queryBar_; }
    MemoryViewToggle* toggle() const { return toggle_; }
    MemoryHomeView* homeView() const { return home_; }
    const std::shared_ptr<MemoryViewModel>& pageViewModel(MemoryNavigationViewModel::Page page) const;

    // The search bar's width at rest in a top row `rowWidth` wide: a share of
    // the row, from its width in the smallest window up to a reading width.
    static double queryBarWidth(int rowWidth);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage(MemoryNavigationViewModel::Page page);
    void fitQueryBar();
    void renderTopRow();

    std::shared_ptr<MemoryNavigationViewModel> model_;
    std::shared_ptr<MemoryViewModel> allMemory_;
    std::shared_ptr<MemoryViewModel> meetingsMemory_;
    QVBoxLayout* column_;
    QHBoxLayout* topRow_;
    MemoryNavigationView* navigation_;
    QWidget* navigationSpacer_;
    QueryBar* queryBar_ = nullptr;
    MemoryViewToggle* toggle_ = nullptr;
    MemoryHomeView* home_ = nullptr;
    std::optional<MemoryNavigationViewModel::Page> shownPage_;
    std::vector<Cancellable> subscriptions_;
    std::vector<Cancellable> pageSubscriptions_;
};

} // namespace velmora::app
