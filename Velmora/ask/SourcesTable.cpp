#include "Velmora/ask/SourcesTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Velmora/app/PillNotification.h"
#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/SourcePopoverImagePreview.h"
#include "Velmora/memory/MemoryPlaceholders.h"
#include "Velmora/ui/controls/AppIcon.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {
namespace sources_table {
namespace {

using ask::localized;

constexpr int kCellInset = 24;
constexpr int kIconSize = 32;
constexpr int kIconSpacing = 16;
constexpr int kButtonSize = 24;
constexpr double kCellRadius = 8;
constexpr double kHoverOpacity = 0.08;
constexpr int kResultBottom = 12;
constexpr int kGroupInset = 8;
constexpr double kGroupRadius = 12;
constexpr int kToggleHeight = 29;
constexpr int kNextPageDistance = 15;
constexpr double kTapDelay = 0.05;
constexpr double kPreviewDelay = 0.2;
constexpr int kTableInset = 38;
constexpr int kSkeletonHeight = 68;

QPainterPath roundedCorners(const QRectF& r, double topLeft, double topRight, double bottomRight, double bottomLeft) {
    QPainterPath path;
    path.moveTo(r.left() + topLeft, r.top());
    path.lineTo(r.right() - topRight, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + topRight);
    path.lineTo(r.right(), r.bottom() - bottomRight);
    path.quadTo(r.right(), r.bottom(), r.right() - bottomRight, r.bottom());
    path.lineTo(r.left() + bottomLeft, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bottomLeft);
    path.lineTo(r.left(), r.top() + topLeft);
    path.quadTo(r.left(), r.top(), r.left() + topLeft, r.top());
    return path;
}

// Draws styled runs on one line, ending in "…" when they do not fit.
void drawRuns(QPainter& p, const StyledText& runs, QFont base, const QRect& area) {
    int x = area.left();
    const QString ellipsis = QStringLiteral("…");
    for (const auto& run : runs) {
        QFont font = base;
        font.setBold(run.bold);
        font.setUnderline(run.underline);
        p.setFont(font);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(run.text);
        if (x + width <= area.right()) {
            p.drawText(QRect(x, area.top(), width + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, run.text);
            x += width;
            continue;
        }
        const QString cut = metrics.elidedText(run.text, Qt::ElideRight, area.right() - x);
        p.drawText(QRect(x, area.top(), area.right() - x + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, cut.isEmpty() ? ellipsis : cut);
        return;
    }
}

// The column's list: hands hover, clicks and the rows in view to the column.
class ColumnList : public QListView {
public:
    ColumnList(SourcesTableColumnView& column, QWidget* parent) : QListView(parent), column_(column) {
        setObjectName(QStringLiteral("sourcesList"));
        setMouseTracking(true);
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setUniformItemSizes(false);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reportShown(); });
    }
    void reportShown() {
        const int count = model() ? model()->rowCount() : 0;
        if (count == 0) {
            column_.rowsShown(-1, -1);
            return;
        }
        const QModelIndex top = indexAt(QPoint(1, 1));
        const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 1));
        column_.rowsShown(top.isValid() ? top.row() : 0, bottom.isValid() ? bottom.row() : count - 1);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        const QModelIndex at = indexAt(event->position().toPoint());
        column_.hoverRow(at.isValid() ? std::optional<int>(at.row()) : std::nullopt);
    }
    void leaveEvent(QEvent* event) override {
        QListView::leaveEvent(event);
        column_.hoverRow(std::nullopt);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QListView::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton) return;
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid()) column_.tapRow(at.row());
    }
    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        reportShown();
    }
    void rowsInserted(const QModelIndex& parent, int start, int end) override {
        QListView::rowsInserted(parent, start, end);
        QMetaObject::invokeMethod(this, [this] { reportShown(); }, Qt::QueuedConnection);
    }
    void reset() override {
        QListView::reset();
        QMetaObject::invokeMethod(this, [this] { reportShown(); }, Qt::QueuedConnection);
    }

private:
    SourcesTableColumnView& column_;
};

// A transparent scroll area that scrolls `row`'s columns sideways: columns
// keep their width and the ones beyond the view are scrolled to.
QScrollArea* sidewaysStrip(QWidget* parent, const QString& name, QHBoxLayout*& row) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    scroll->setWidget(strip);
    return scroll;
}

} // namespace
} // namespace sources_table

// ---- the column's rows ----

void SourcesColumnModel::setRows(std::vector<Row> rows) {
    const bool grew = rows.size() > rows_.size() &&
                      std::equal(rows_.begin(), rows_.end(), rows.begin(), [](const Row& a, const Row& b) {
                          return a.item == b.item && a.inSelectedGroup == b.inSelectedGroup && a.first == b.first && a.last == b.last &&
                                 a.isSelected == b.isSelected;
                      });
    if (grew) {
        const int from = static_cast<int>(rows_.size());
        beginInsertRows({}, from, static_cast<int>(rows.size()) - 1);
        rows_ = std::move(rows);
        endInsertRows();
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const SourcesColumnModel::Row* SourcesColumnModel::row(int index) const {
    return index >= 0 && index < static_cast<int>(rows_.size()) ? &rows_[index] : nullptr;
}

int SourcesColumnModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

QVariant SourcesColumnModel::data(const QModelIndex& index, int role) const {
    const Row* r = row(index.row());
    if (!r) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return RichTextView::plainText(QString::fromStdString(r->item->title));
    return {};
}

// ---- the cell ----

QRect SourcesCellDelegate::cellRect(const QRect& row, const SourcesColumnModel::Row& r, bool expanded) {
    if (r.inSelectedGroup) {
        const int top = r.first ? sources_table::kGroupInset : 0;
        return QRect(row.left() + sources_table::kGroupInset, row.top() + top, selectedCellWidth, cellHeight);
    }
    const int top = (r.first && expanded) ? sources_table::kGroupInset : 0;
    return QRect(row.left(), row.top() + top, sourcesColumnWidth, cellHeight);
}

QSize SourcesCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = static_cast<const SourcesColumnModel*>(index.model());
    const auto* r = model->row(index.row());
    if (!r) return {};
    if (r->inSelectedGroup) return QSize(sourcesColumnWidth, cellHeight + sources_table::kGroupInset + (r->first ? sources_table::kGroupInset : 0));
    return QSize(sourcesColumnWidth, cellHeight + sources_table::kResultBottom + ((r->first && expanded_) ? sources_table::kGroupInset : 0));
}

void SourcesCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const SourcesColumnModel*>(index.model());
    const auto* r = model->row(index.row());
    if (!r) return;
    const bool hovered = hovered_ == index.row();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (r->inSelectedGroup) {
        // The group reads as one card with rounded ends.
        const QRectF band(option.rect.left(), option.rect.top(), sourcesColumnWidth, option.rect.height());
        p.fillPath(sources_table::roundedCorners(band, r->first ? sources_table::kGroupRadius : 0, r->first ? sources_table::kGroupRadius : 0, r->last ? sources_table::kGroupRadius : 0,
                                  r->last ? sources_table::kGroupRadius : 0),
                   style::color("bone"));
    }
    const QRect cell = cellRect(option.rect, *r, expanded_);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), sources_table::kCellRadius, sources_table::kCellRadius);
    QColor fill = style::color(hovered ? "plum" : "neutral-25");
    if (hovered) fill.setAlphaF(sources_table::kHoverOpacity);
    p.fillPath(shape, fill);
    p.setPen(QPen(style::color("light"), 1));
    p.drawPath(shape);

    const QColor content = style::color(hovered ? "plum" : "dark-headings");
    const MemoryItem& item = *r->item;
    const QRect icon(cell.left() + sources_table::kCellInset, cell.center().y() - sources_table::kIconSize / 2 + 1, sources_table::kIconSize, sources_table::kIconSize);
    auto cached = icons_.find(item.bundleIdentifier);
    if (cached == icons_.end()) cached = icons_.emplace(item.bundleIdentifier, AppIcon::localIcon(item.bundleIdentifier)).first;
    const QImage& image = cached->second;
    if (!image.isNull()) p.drawImage(QRectF(icon), image);
    const QRect button(cell.right() - sources_table::kCellInset - sources_table::kButtonSize + 1, cell.center().y() - sources_table::kButtonSize / 2 + 1, sources_table::kButtonSize, sources_table::kButtonSize);
    p.drawPixmap(button, style::icon(r->isSelected ? "trash" : "plus-circle", QSizeF(sources_table::kButtonSize, sources_table::kButtonSize), content, p.device()->devicePixelRatioF()));

    const int textLeft = icon.right() + 1 + sources_table::kIconSpacing;
    const int textWidth = button.left() - textLeft - style::defaultSpacing;
    const QFont titleFont = style::font("MatterSQTrial-Medium", 15);
    const QFont ageFont = style::font("MatterSQTrial-Regular", 13);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int ageHeight = QFontMetrics(ageFont).height();
    const int top = cell.center().y() - (titleHeight + style::defaultSpacing + ageHeight) / 2 + 1;
    p.setPen(content);
    // Results of the query show the words it matched; the thread's own sources are plain.
    sources_table::drawRuns(p, RichTextView::titleText(QString::fromStdString(item.title), !r->inSelectedGroup), titleFont,
                            QRect(textLeft, top, textWidth, titleHeight));
    p.setFont(ageFont);
    const QString age = QString::fromStdString(item.createdAt.isValid() ? timestampString(item.createdAt).value_or(std::string()) : std::string());
    p.drawText(QRect(textLeft, top + titleHeight + style::defaultSpacing, textWidth, ageHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(ageFont).elidedText(age, Qt::ElideRight, textWidth));
    p.restore();
}

// ---- the header of the selected group ----

SelectedSourcesToggleView::SelectedSourcesToggleView(std::function<void()> toggle, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selectedToggle"));
    setFixedSize(sourcesColumnWidth, sources_table::kToggleHeight + 24);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(style::defaultSpacing);
    count_ = ask::plainLabel({}, "MatterSQTrial-Regular", 13, "dark-body", this);
    count_->setObjectName(QStringLiteral("selectedCount"));
    row->addWidget(count_);
    row->addStretch();
    chevronIcon_ = ask::tintedIcon("chevron-down", 24, "dark-body", this);
    chevron_ = new VmButton(chevronIcon_, nullptr, std::move(toggle), std::nullopt, std::nullopt, this);
    chevron_->setObjectName(QStringLiteral("chevron"));
    chevron_->setAccessibleName(ask::localized("Selected sources"));
    row->addWidget(chevron_);
}

QString SelectedSourcesToggleView::countText(int count) {
    return QString::number(count) + QStringLiteral(" ") + (count < 2 ? QStringLiteral("Source") : QStringLiteral("Sources")) + QStringLiteral(" Selected");
}

void SelectedSourcesToggleView::render(int count, bool expanded) {
    count_->setText(countText(count));
    QPixmap pixmap = style::icon("chevron-down", QSizeF(24, 24), style::color("dark-body"), devicePixelRatioF());
    if (expanded) pixmap = pixmap.transformed(QTransform().rotate(180));
    chevronIcon_->setPixmap(pixmap);
}

void SelectedSourcesToggleView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height() - sources_table::kGroupInset), sources_table::kGroupRadius, sources_table::kGroupRadius);
    p.fillPath(path, style::color("bone"));
}

// ---- a column ----

SourcesTableColumnView::SourcesTableColumnView(SourcesCategory& category, QWidget* parent) : QWidget(parent), category_(category) {
    setObjectName(QStringLiteral("sourcesColumn"));
    setFixedWidth(sourcesColumnWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toggle_ = new SelectedSourcesToggleView([this] {
        setSelectedGroupExpanded(!expanded_);
        Telemetry::recordV2(telemetry::Command::source_selected_button_clicked,
                            {{telemetry::MDKeys::value, expanded_ ? telemetry::MDValues::expand : telemetry::MDValues::collapse}});
    }, this);
    column->addWidget(toggle_);
    list_ = new sources_table::ColumnList(*this, this);
    list_->setModel(&model_);
    list_->setItemDelegate(&delegate_);
    column->addWidget(list_, 1);
    subs_.push_back(category_.sources.sink(DispatchQueue::main(), [this](const SourceItems&) { rebuild(); }));
    subs_.push_back(category_.selectedSources.sink(DispatchQueue::main(), [this](const SourceItems&) { rebuild(); }));
    rebuild();
}

SourcesTableColumnView::~SourcesTableColumnView() {
    subs_.clear();
    closePreview();
}

void SourcesTableColumnView::setSelectedGroupExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    rebuild();
    if (expanded_) list_->scrollToTop();
}

void SourcesTableColumnView::rebuild() {
    const auto selected = category_.selectedSources.value();
    if (selected.empty()) expanded_ = false;
    std::vector<SourcesColumnModel::Row> rows;
    if (expanded_) {
        for (std::size_t i = 0; i < selected.size(); ++i) {
            rows.push_back({selected[i], true, i == 0, i + 1 == selected.size(), category_.isSelected(selected[i]->id)});
        }
    }
    if (!category_.viewModel->query.value().empty()) {
        const auto results = category_.sources.value();
        for (std::size_t i = 0; i < results.size(); ++i) {
            rows.push_back({results[i], false, i == 0, i + 1 == results.size(), category_.isSelected(results[i]->id)});
        }
    }
    toggle_->setVisible(!selected.empty());
    toggle_->render(static_cast<int>(selected.size()), expanded_);
    delegate_.setExpanded(expanded_);
    model_.setRows(std::move(rows));
    list_->viewport()->update();
}

void SourcesTableColumnView::hoverRow(std::optional<int> row) {
    if (hoveredRow_ == row) return;
    const auto left = hoveredRow_;
    hoveredRow_ = row;
    delegate_.setHovered(row);
    list_->viewport()->update();
    list_->viewport()->setCursor(row ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (left && popoverRow_ == left) closePreview();
    if (!row) return;
    Telemetry::record(telemetry::Command::threads_source_hovered, {});
    // Opens when the pointer is still on that row 0.2 s later; nothing cancels the step.
    const int entered = *row;
    std::weak_ptr<bool> alive = alive_;
    ClockTimer::after(sources_table::kPreviewDelay, DispatchQueue::main(), [this, alive, entered] {
        if (!alive.lock()) return;
        if (hoveredRow_ == entered && popoverRow_ != entered) showPreview(entered);
    });
}

void SourcesTableColumnView::tapRow(int row) {
    const auto* r = model_.row(row);
    if (!r) return;
    hoveredRow_.reset();
    delegate_.setHovered(std::nullopt);
    closePreview();
    list_->viewport()->update();
    const bool asked = !r->isSelected;
    const bool inGroup = r->inSelectedGroup;
    const auto item = r->item;
    std::weak_ptr<bool> alive = alive_;
    ClockTimer::after(sources_table::kTapDelay, DispatchQueue::main(), [this, alive, asked, inGroup, item] {
        if (!alive.lock()) return;
        if (inGroup) {
            if (asked) return;
            category_.deselect(item->id);
            if (category_.selectedSources.value().empty()) setSelectedGroupExpanded(false);
            Telemetry::recordV2(telemetry::Command::threads_source_deleted, {{telemetry::MDKeys::source, telemetry::MDValues::before_confirmation}});
            return;
        }
        if (!asked) return;
        Telemetry::record(telemetry::Command::threads_source_selected, {{telemetry::MDKeys::app, JSON(telemetryApplicationName(item->bundleIdentifier))}});
        category_.select(item->id);
    });
}

void SourcesTableColumnView::rowsShown(int first, int last) {
    std::set<int> now;
    for (int i = first; i >= 0 && i <= last; ++i) {
        const auto* r = model_.row(i);
        if (r && !r->inSelectedGroup) now.insert(i);
    }
    // The results row 15 from the end asks for the next page each time it comes
    // into view, while there is one: without a cursor the search would start
    // again from its first page and the list would repeat itself.
    const auto results = category_.sources.value();
    const int groupRows = model_.rowCount() - static_cast<int>(results.size());
    const int trigger = groupRows + static_cast<int>(results.size()) - sources_table::kNextPageDistance;
    if (static_cast<int>(results.size()) >= sources_table::kNextPageDistance && now.count(trigger) && !shownRows_.count(trigger) &&
        category_.viewModel->cursor()) {
        category_.viewModel->fetch(false);
    }
    shownRows_ = std::move(now);
}

void SourcesTableColumnView::showPreview(int row) {
    const auto* r = model_.row(row);
    if (!r) return;
    closePreview();
    const MemoryItem& item = *r->item;
    SourcePopoverImagePreview::SourceType type = item.screenshotBlobId
                                                     ? SourcePopoverImagePreview::SourceType(SourcePopoverImagePreview::Memory{*item.screenshotBlobId})
                                                     : SourcePopoverImagePreview::SourceType(SourcePopoverImagePreview::Meeting{item.id});
    popoverRow_ = row;
    std::weak_ptr<bool> alive = alive_;
    // A card may report its dismissal more than once, also after it was replaced: only its own closes it.
    const std::uint64_t shown = ++previewGeneration_;
    preview_ = new SourcePopoverImagePreview(type, QString::fromStdString(item.title), item.appIcon().bitmap(), item.color(), item.deepLink,
                                             [this, alive, shown] {
                                                 if (!alive.lock()) return;
                                                 QMetaObject::invokeMethod(this, [this, shown] {
                                                     if (previewGeneration_ == shown) closePreview();
                                                 }, Qt::QueuedConnection);
                                             });
    preview_->setObjectName(QStringLiteral("sourcePreview"));
    preview_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    preview_->setAttribute(Qt::WA_ShowWithoutActivating);
    const QRect cell = list_->visualRect(model_.index(row, 0));
    const QPoint below = list_->viewport()->mapToGlobal(QPoint(cell.center().x(), cell.bottom()));
    preview_->move(below.x() - SourcePopoverImagePreview::cardWidth / 2, below.y() + 4);
    preview_->show();
}

void SourcesTableColumnView::closePreview() {
    popoverRow_.reset();
    if (!preview_) return;
    auto* preview = preview_;
    preview_ = nullptr;
    preview->hide();
    preview->deleteLater();
}

// ---- placeholders ----

SourcesTableLoadingView::SourcesTableLoadingView(int numberOfRows, int numberOfColumns, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sourcesSkeleton"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(sources_table::kTableInset, 0, sources_table::kTableInset, 0);
    // Four columns are wider than the sheet: they scroll sideways, as the table's do.
    QHBoxLayout* row = nullptr;
    auto* scroll = sources_table::sidewaysStrip(this, QStringLiteral("skeletonScroll"), row);
    page->addWidget(scroll);
    for (int c = 0; c < numberOfColumns; ++c) {
        auto* column = new QWidget(scroll->widget());
        column->setObjectName(QStringLiteral("skeletonColumn"));
        column->setFixedWidth(sourcesColumnWidth);
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 5, 0);
        stack->setSpacing(sources_table::kGroupInset);
        for (int r = 0; r < numberOfRows; ++r) {
            // As wide as the column allows, no wider.
            stack->addWidget(new LoadingShape(sourcesColumnWidth - 5, sources_table::kSkeletonHeight, LoadingShape::roundedRectangle(sources_table::kCellRadius), column));
        }
        stack->addStretch();
        row->addWidget(column, 0, Qt::AlignTop);
    }
    row->addStretch();
}

SourcesTableEmptyQueryView::SourcesTableEmptyQueryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sourcesHint"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addStretch();
    for (const char* key : {"Velmora automatically remember everything that’ve came across your screen.",
                            "Type in a keyword to find past files, websites, or meetings, and add them as sources."}) {
        auto* text = ask::plainLabel(ask::localized(key), "MatterSQTrial-Regular", 18, "dark-body", this);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    column->addStretch();
}

// ---- the table ----

SourcesTableView::SourcesTableView(std::shared_ptr<SourcesSelectionModalViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName(QStringLiteral("sourcesTable"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    tablePage_ = new QWidget(stack_);
    auto* page = new QVBoxLayout(tablePage_);
    page->setContentsMargins(sources_table::kTableInset, 0, sources_table::kTableInset, 15);
    scroll_ = sources_table::sidewaysStrip(tablePage_, QStringLiteral("columnsScroll"), columnsRow_);
    auto* strip = scroll_->widget();
    page->addWidget(scroll_);
    stack_->addWidget(tablePage_);

    for (const auto& category : viewModel_->categories) {
        auto* c = new SourcesTableColumnView(*category, strip);
        c->hide();
        allColumns_.push_back(c);
        subs_.push_back(category->sources.sink(DispatchQueue::main(), [this](const SourceItems&) { render(); }));
        subs_.push_back(category->selectedSources.sink(DispatchQueue::main(), [this](const SourceItems&) { render(); }));
    }
    subs_.push_back(viewModel_->resultsLoadingState.sink(DispatchQueue::main(), [this](const SourcesLoadingState&) { render(); }));
    render();
}

SourcesTableView::~SourcesTableView() { subs_.clear(); }

void SourcesTableView::showState(QWidget* view, const QString& name) {
    // Every state but the table is made anew, so it fades in from its start.
    for (int i = stack_->count() - 1; i >= 0; --i) {
        QWidget* w = stack_->widget(i);
        if (w != tablePage_ && w != view) {
            stack_->removeWidget(w);
            w->deleteLater();
        }
    }
    if (stack_->indexOf(view) < 0) stack_->addWidget(view);
    stack_->setCurrentWidget(view);
    shown_ = name;
}

void SourcesTableView::render() {
    const auto state = viewModel_->resultsLoadingState.value();
    if (const auto* failed = state.get<SourcesLoadingState::Error>()) {
        if (shown_ != "error") showState(new VmGenericErrorMessageView(failed->error, stack_), QStringLiteral("error"));
    } else if (state.is<SourcesLoadingState::Idle>()) {
        if (shown_ != "hint") showState(new SourcesTableEmptyQueryView(stack_), QStringLiteral("hint"));
    } else if (state.is<SourcesLoadingState::Loading>() || state.is<SourcesLoadingState::BackgroundLoading>()) {
        if (shown_ != "loading") showState(new SourcesTableLoadingView(5, 4, stack_), QStringLiteral("loading"));
    } else {
        const std::string query = viewModel_->query.value();
        if ((!query.empty() && !viewModel_->hasNoSources()) || !viewModel_->hasNoSelectedSources()) {
            renderTable();
            showState(tablePage_, QStringLiteral("table"));
        } else {
            auto* empty = new MemoryResultsEmptyView(QString(), QString::fromStdString(query), stack_);
            showState(empty, QStringLiteral("empty"));
        }
    }
}

void SourcesTableView::renderTable() {
    // Titles and dividers go between the columns shown; the columns themselves are kept.
    while (QLayoutItem* item = columnsRow_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (std::find(allColumns_.begin(), allColumns_.end(), w) == allColumns_.end()) {
                w->hide();
                w->deleteLater();
            }
        }
        delete item;
    }
    std::vector<SourcesTableColumnView*> shown;
    for (auto* c : allColumns_) {
        const bool visible = !c->category().sources.value().empty() || !c->category().selectedSources.value().empty();
        if (visible) shown.push_back(c);
        else c->hide();
    }
    QWidget* strip = scroll_->widget();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto* holder = new QWidget(strip);
        holder->setObjectName(QStringLiteral("columnHolder"));
        auto* stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 5, 0);
        stack->setSpacing(style::defaultSpacing);
        auto* title = ask::plainLabel(QString::fromUtf8(SourceCategoryViewModel::rawValue(shown[i]->category().kind).data()), "MatterSQTrial-Regular", 15,
                                      "dark-headings", holder);
        title->setObjectName(QStringLiteral("columnTitle"));
        stack->addWidget(title);
        shown[i]->setParent(holder);
        stack->addWidget(shown[i], 1);
        shown[i]->show();
        columnsRow_->addWidget(holder);
        if (i + 1 < shown.size()) {
            auto* divider = new QWidget(strip);
            divider->setObjectName(QStringLiteral("columnDivider"));
            divider->setFixedWidth(2);
            divider->setAutoFillBackground(true);
            style::setBackgroundColor(*divider, style::color("dark"));
            columnsRow_->addWidget(divider);
        }
    }
    columnsRow_->addStretch();
    // Columns not shown wait in the strip, hidden.
    for (auto* c : allColumns_) {
        if (std::find(shown.begin(), shown.end(), c) == shown.end() && c->parentWidget() != strip) {
            c->setParent(strip);
            c->hide();
        }
    }
}

std::vector<SourcesTableColumnView*> SourcesTableView::columns() const {
    std::vector<SourcesTableColumnView*> out;
    for (auto* c : allColumns_) {
        if (!c->isHidden()) out.push_back(c);
    }
    return out;
}

std::vector<QString> SourcesTableView::columnTitles() const {
    std::vector<QString> out;
    for (auto* c : columns()) out.push_back(QString::fromUtf8(SourceCategoryViewModel::rawValue(c->category().kind).data()));
    return out;
}

int SourcesTableView::dividerCount() const {
    const auto dividers = scroll_->widget()->findChildren<QWidget*>("columnDivider");
    return static_cast<int>(std::count_if(dividers.begin(), dividers.end(), [](QWidget* w) { return !w->isHidden(); }));
}

} // namespace velmora::app
