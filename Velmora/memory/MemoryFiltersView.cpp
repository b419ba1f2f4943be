#include "Velmora/memory/MemoryFiltersView.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "Velmora/app/SettingsManager.h"
#include "Velmora/memory/MemoryText.h"
#include "Velmora/memory/VmFilterDropdown.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace {
constexpr std::array<FilterType, 3> kTypes{FilterType::apps, FilterType::people, FilterType::organizations};
constexpr int kToggleIcon = 24;
} // namespace

// ---- drop-downs ----

MemoryDropdowns::MemoryDropdowns(std::shared_ptr<MemoryViewModel> memoryViewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(memoryViewModel)) {
    setObjectName("memoryDropdowns");
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(10);
    auto* label = new Text(memoryText("Filters"));
    label->setObjectName("filtersLabel");
    label->setFont(style::font("MatterSQTrial-Regular", 13));
    label->setLineSpacing(presetLineSpacing);
    style::setTextColor(*label, "semitransparent-small-body");
    row_->addWidget(label);
    loading_ = new LoadingShape(130, 40, LoadingShape::roundedRectangle(8));
    loading_->setObjectName("filtersLoading");
    row_->addWidget(loading_);
    row_->addStretch();
    render();
    subscriptions_.push_back(viewModel_->filters().sink(DispatchQueue::main(), [this](const auto&) { render(); }));
    subscriptions_.push_back(viewModel_->filtersLoadingState.sink(DispatchQueue::main(), [this](const auto&) { render(); }));
    // Typing in the search field, or opening or closing it, closes the open drop-down.
    const auto closeAll = [this](const auto&) {
        for (FilterType t : kTypes) closeDropdown(t);
    };
    subscriptions_.push_back(viewModel_->query.sink(DispatchQueue::main(), closeAll));
    subscriptions_.push_back(viewModel_->queryIsActive.sink(DispatchQueue::main(), closeAll));
}

QString MemoryDropdowns::title(FilterType type, MemoryNavigationViewModel::Page page) {
    switch (type) {
    case FilterType::apps: return page == MemoryNavigationViewModel::Page::meetings ? memoryText("Platforms") : memoryText("Applications");
    case FilterType::people: return memoryText("People");
    case FilterType::organizations: return memoryText("Organizations");
    }
    return {};
}

std::vector<FilterOption> MemoryDropdowns::selectedFirst(std::vector<FilterOption> options) {
    std::stable_partition(options.begin(), options.end(), [](const FilterOption& o) { return o.selected; });
    return options;
}

bool MemoryDropdowns::isDropdownShown(FilterType type) const {
    auto it = selectedDropdownIndex_.find(type);
    return it != selectedDropdownIndex_.end() && it->second == 0;
}

void MemoryDropdowns::setDropdownShown(FilterType type, bool shown) {
    for (FilterType t : kTypes) selectedDropdownIndex_[t] = (t == type && shown) ? std::optional<int>(0) : std::nullopt;
    for (auto& [t, dropdown] : dropdowns_)
        if (t != type) dropdown->refresh();
}

void MemoryDropdowns::closeDropdown(FilterType type) {
    if (!isDropdownShown(type)) {
        selectedDropdownIndex_.erase(type);
        return;
    }
    selectedDropdownIndex_.erase(type);
    if (auto* d = dropdown(type)) d->refresh();
}

VmFilterDropdown* MemoryDropdowns::dropdown(FilterType type) const {
    auto it = dropdowns_.find(type);
    return it == dropdowns_.end() ? nullptr : it->second;
}

bool MemoryDropdowns::showsLoading() const { return loading_->isVisibleTo(this); }

void MemoryDropdowns::render() {
    const bool loading = viewModel_->filtersLoadingState.value().is<MemoryViewModel::LoadingState::Loading>();
    loading_->setVisible(loading);
    const auto filters = viewModel_->filters().value();
    int position = 2; // after the label and the loading shape
    for (FilterType type : kTypes) {
        auto it = filters.find(type);
        const bool wanted = !loading && it != filters.end() && !it->second.empty();
        VmFilterDropdown* existing = dropdown(type);
        if (!wanted) {
            if (existing) {
                dropdowns_.erase(type);
                existing->hide();
                existing->deleteLater();
            }
            continue;
        }
        if (existing) {
            existing->refresh();
            ++position;
            continue;
        }
        auto model = viewModel_;
        auto* d = new VmFilterDropdown(
            title(type, viewModel_->contentType), type,
            {[this, type] { return isDropdownShown(type); }, [this, type](bool v) { setDropdownShown(type, v); }},
            {[model, type] {
                 auto all = model->filters().value();
                 auto it = all.find(type);
                 return selectedFirst(it == all.end() ? std::vector<FilterOption>{} : it->second);
             },
             [model, type](std::vector<FilterOption> options) { model->setFilterOptions(type, selectedFirst(std::move(options))); }},
            [model] { model->fetchResults(true, false); });
        d->setObjectName(QStringLiteral("filter-%1").arg(QString::fromUtf8(rawValue(type).data(), int(rawValue(type).size()))));
        dropdowns_[type] = d;
        row_->insertWidget(position++, d);
    }
}

MemoryFiltersView::MemoryFiltersView(std::shared_ptr<MemoryViewModel> memoryViewModel, double, QWidget* parent)
    : QWidget(parent), dropdowns_(new MemoryDropdowns(std::move(memoryViewModel))) {
    setObjectName("memoryFilters");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(dropdowns_);
    row->addStretch();
}

// ---- grid/list switch ----

class ToggleIcon : public QWidget {
public:
    ToggleIcon() { setFixedSize(kToggleIcon, kToggleIcon); }
    const char* name = "list";
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(rect(), style::icon(name, QSizeF(kToggleIcon, kToggleIcon), style::color(hovered ? "links" : "woodsmoke"), devicePixelRatioF()));
    }
};

MemoryViewToggle::MemoryViewToggle(MemoryNavigationViewModel::Page currentPage, QWidget* parent)
    : QWidget(parent), currentPage_(currentPage), icon_(new ToggleIcon) {
    setObjectName("memoryViewToggle");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    button_ = new VmButton(icon_, nullptr, [this] { toggle(currentPage_); });
    button_->setObjectName("gridListToggle");
    button_->onHoverChanged = [this](bool h) {
        hovered_ = h;
        render();
    };
    row->addWidget(button_);
    render();
    settings_ = SettingsManager::shared().objectWillChange.sink(DispatchQueue::main(), [this](const auto&) { render(); });
}

const char* MemoryViewToggle::imageName() const { return SettingsManager::shared().visualSearch() ? "list" : "grid"; }

void MemoryViewToggle::render() {
    icon_->name = imageName();
    icon_->hovered = hovered_;
    button_->setAccessibleName(SettingsManager::shared().visualSearch() ? memoryText("Show as list") : memoryText("Show as grid"));
    icon_->update();
}

void MemoryViewToggle::toggle(MemoryNavigationViewModel::Page page) {
    auto& settings = SettingsManager::shared();
    const bool grid = !settings.visualSearch();
    settings.setVisualSearch(grid);
    using telemetry::MDValues;
    Telemetry::recordV2(telemetry::Command::memory_view_changed,
                        {{telemetry::MDKeys::value, grid ? MDValues::grid : MDValues::list},
                         {telemetry::MDKeys::source, page == MemoryNavigationViewModel::Page::meetings ? MDValues::meetings : MDValues::all_memory}});
    render();
}

} // namespace velmora::app
