#pragma once
// The filter bar of a memory page ("Filters" and a drop-down per filter that
// has values, at most one open) and the grid/list switch beside the search field.
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Velmora/memory/MemoryViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QHBoxLayout;

namespace velmora::app {

class VmButton;
class VmFilterDropdown;
class LoadingShape;

class MemoryDropdowns : public QWidget {
public:
    explicit MemoryDropdowns(std::shared_ptr<MemoryViewModel> memoryViewModel, QWidget* parent = nullptr);

    bool isDropdownShown(FilterType type) const;
    // Opening one closes the others; closing leaves all closed.
    void setDropdownShown(FilterType type, bool shown);
    void closeDropdown(FilterType type);
    // The drop-down of a type, while it has values.
    VmFilterDropdown* dropdown(FilterType type) const;
    bool showsLoading() const;
    // "Platforms" on the meetings page, else "Applications"; "People", "Organizations".
    static QString title(FilterType type, MemoryNavigationViewModel::Page page);
    // Selected options first, each group in its own order.
    static std::vector<FilterOption> selectedFirst(std::vector<FilterOption> options);

private:
    void render();

    std::shared_ptr<MemoryViewModel> viewModel_;
    std::map<FilterType, std::optional<int>> selectedDropdownIndex_;
    QHBoxLayout* row_;
    LoadingShape* loading_ = nullptr;
    std::map<FilterType, VmFilterDropdown*> dropdowns_;
    std::vector<Cancellable> subscriptions_;
};

class MemoryFiltersView : public QWidget {
public:
    MemoryFiltersView(std::shared_ptr<MemoryViewModel> memoryViewModel, double searchBarWidth, QWidget* parent = nullptr);
    MemoryDropdowns* dropdowns() const { return dropdowns_; }

private:
    MemoryDropdowns* dropdowns_;
};

// The grid/list switch: shows "list" while the grid is shown, "grid" while the list is.
class MemoryViewToggle : public QWidget {
public:
    MemoryViewToggle(MemoryNavigationViewModel::Page currentPage, QWidget* parent = nullptr);
    void toggle(MemoryNavigationViewModel::Page page);
    VmButton* button() const { return button_; }
    // The image shown now.
    const char* imageName() const;
    bool hovered() const { return hovered_; }

private:
    void render();
    MemoryNavigationViewModel::Page currentPage_;
    VmButton* button_;
    class ToggleIcon* icon_;
    bool hovered_ = false;
    Cancellable settings_;
};

} // namespace velmora::app
