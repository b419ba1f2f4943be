#include "Velmora/ask/SourcesPopoverList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <utility>

#include "Velmora/app/Navigator.h"
#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/SourceLinks.h"
#include "Velmora/ui/controls/AppIcon.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace sources_popover_list {
namespace {

constexpr int kSideInset = 12;
constexpr int kEmptyWidth = 350;
constexpr int kListWidth = 450;
constexpr int kIconSize = 24;
constexpr double kRowRadius = 12;
constexpr double kHoverOpacity = 0.25;
constexpr int kTitleInset = 4;

void openMeeting(const std::string& id) {
    if (auto* navigator = Navigator::shared()) navigator->show(MainViewModel::State::landing(MainViewModel::HomeState::meeting(id)));
}

} // namespace
} // namespace sources_popover_list

// ---- the rows ----

void SourcesPopoverModel::setSources(std::vector<std::shared_ptr<MemoryItem>> sources) {
    if (sources == sources_) return;
    beginResetModel();
    sources_ = std::move(sources);
    endResetModel();
}

const std::shared_ptr<MemoryItem>* SourcesPopoverModel::source(int row) const {
    return row >= 0 && row < static_cast<int>(sources_.size()) ? &sources_[row] : nullptr;
}

int SourcesPopoverModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(sources_.size()); }

QString SourcesPopoverModel::title(const MemoryItem& item) { return RichTextView::plainText(QString::fromStdString(item.title)); }

QVariant SourcesPopoverModel::data(const QModelIndex& index, int role) const {
    const auto* s = source(index.row());
    if (!s) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return title(**s);
    return {};
}

QRect SourcesPopoverRowDelegate::cellRect(const QRect& row) { return QRect(row.left(), row.top(), row.width(), SourcesPopoverList::cellHeight); }

QRect SourcesPopoverRowDelegate::trashRect(const QRect& row) {
    const QRect cell = cellRect(row);
    constexpr int side = sources_popover_list::kIconSize;
    return QRect(cell.right() - sources_popover_list::kSideInset - side + 1, cell.center().y() - side / 2 + 1, side, side);
}

QSize SourcesPopoverRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The gap lies under every row but the last, so n rows fill heightFor(n) exactly.
    const bool last = index.row() == index.model()->rowCount() - 1;
    return QSize(option.rect.width(), SourcesPopoverList::cellHeight + (last ? 0 : SourcesPopoverList::cellSpacing));
}

void SourcesPopoverRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* rows = static_cast<const SourcesPopoverModel*>(index.model());
    const auto* source = rows->source(index.row());
    if (!source) return;
    const MemoryItem& item = **source;
    const bool hovered = isEditable_ && hovered_ == index.row();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cell = cellRect(option.rect);
    if (hovered) {
        QColor fill = style::color("plum-25");
        fill.setAlphaF(fill.alphaF() * sources_popover_list::kHoverOpacity);
        QPainterPath path;
        path.addRoundedRect(QRectF(cell), sources_popover_list::kRowRadius, sources_popover_list::kRowRadius);
        p.fillPath(path, fill);
    }
    constexpr int side = sources_popover_list::kIconSize;
    const QRect icon(cell.left() + sources_popover_list::kSideInset, cell.center().y() - side / 2 + 1, side, side);
    auto cached = icons_.find(item.bundleIdentifier);
    if (cached == icons_.end()) cached = icons_.emplace(item.bundleIdentifier, AppIcon::localIcon(item.bundleIdentifier)).first;
    if (!cached->second.isNull()) p.drawImage(QRectF(icon), cached->second);

    const QRect trash = trashRect(option.rect);
    if (hovered) p.drawPixmap(trash, style::icon("trash", QSizeF(side, side), style::color("plum"), p.device()->devicePixelRatioF()));
    // The title keeps the trash button's room whether it shows or not, so it does not jump under the pointer.
    const int textLeft = icon.right() + 1 + style::defaultSpacing + sources_popover_list::kTitleInset;
    const int textRight = isEditable_ ? trash.left() - style::defaultSpacing : cell.right() - sources_popover_list::kSideInset;
    const QFont font = style::font("MatterSQTrial-Regular", 15);
    p.setFont(font);
    p.setPen(style::color("dark-body"));
    const QRect text(textLeft, cell.top(), std::max(0, textRight - textLeft), cell.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font).elidedText(SourcesPopoverModel::title(item), Qt::ElideRight, text.width()));
    p.restore();
}

namespace sources_popover_list {
namespace {

// The list of the popover: hands hover and clicks to the popover.
class RowsView : public QListView {
public:
    RowsView(SourcesPopoverList& owner, QWidget* parent) : QListView(parent), owner_(owner) {
        setObjectName(QStringLiteral("sourcesList"));
        painting::paintedRows(*this);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        const QModelIndex at = indexAt(event->position().toPoint());
        owner_.hoverRow(at.isValid() ? std::optional<int>(at.row()) : std::nullopt);
    }
    void leaveEvent(QEvent* event) override {
        QListView::leaveEvent(event);
        owner_.hoverRow(std::nullopt);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QListView::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton) return;
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        if (index.isValid()) owner_.tapRow(index.row(), at);
    }

private:
    SourcesPopoverList& owner_;
};

} // namespace
} // namespace sources_popover_list

SourcesPopoverList::SourcesPopoverList(Binding<int> sourcesNumber, Binding<bool> shouldDisplayPopover, AskVelmoraViewModel& askVelmoraViewModel,
                                       AskVelmoraThreadPtr thread, bool isMe, std::function<void()> onAddSourcesTap, QWidget* parent)
    : QWidget(parent),
      sourcesNumber_(std::move(sourcesNumber)),
      shouldDisplayPopover_(std::move(shouldDisplayPopover)),
      isEditable_(isMe),
      shouldShowAddSources_(isMe),
      model_(SourcesSelectionModalViewModel::make(askVelmoraViewModel, std::move(thread))) {
    build(std::move(onAddSourcesTap));
}

SourcesPopoverList::SourcesPopoverList(std::shared_ptr<SourcesSelectionModalViewModel> model, Binding<bool> shouldDisplayPopover,
                                       bool isEditable, bool shouldShowAddSources, std::function<void()> onAddSourcesTap, QWidget* parent)
    : QWidget(parent),
      sourcesNumber_{[] { return 0; }, [](int) {}},
      shouldDisplayPopover_(std::move(shouldDisplayPopover)),
      isEditable_(isEditable),
      shouldShowAddSources_(shouldShowAddSources),
      model_(std::move(model)) {
    build(std::move(onAddSourcesTap));
}

SourcesPopoverList::~SourcesPopoverList() { subs_.clear(); }

int SourcesPopoverList::heightFor(int n, bool withAddRow) {
    int h = n * cellHeight + (n - 1) * cellSpacing + 2 * verticalParentPadding;
    if (withAddRow) h += spaceBetweenCellsAndButton + addSourcesButtonHeight;
    return std::min(h, maxPopoverHeight);
}

void SourcesPopoverList::build(std::function<void()> onAddSourcesTap) {
    setObjectName(QStringLiteral("sourcesPopoverList"));
    setAutoFillBackground(true);
    style::setBackgroundColor(*this, style::color("neutral-50"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sources_popover_list::kSideInset, verticalParentPadding, sources_popover_list::kSideInset, verticalParentPadding);
    column->setSpacing(spaceBetweenCellsAndButton);

    delegate_.setEditable(isEditable_);
    list_ = new sources_popover_list::RowsView(*this, this);
    list_->setModel(&rows_);
    list_->setItemDelegate(&delegate_);
    if (isEditable_) list_->viewport()->setCursor(Qt::PointingHandCursor);
    column->addWidget(list_, 1);

    error_ = ask::plainLabel({}, "MatterSQTrial-Regular", 13, "error", this);
    error_->setObjectName(QStringLiteral("deleteError"));
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    if (shouldShowAddSources_) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(sources_popover_list::kSideInset, 0, sources_popover_list::kSideInset, 0);
        row->setSpacing(0);
        row->addWidget(ask::tintedIcon("plus-icon", sources_popover_list::kIconSize, "plum", content));
        auto* text = ask::plainLabel(ask::localized("Add sources to this thread"), "MatterSQTrial-Regular", 15, "plum", content);
        text->setContentsMargins(4, 0, 0, 0);
        row->addWidget(text);
        row->addStretch();
        auto* button = new VmButton(content, nullptr, [tap = std::move(onAddSourcesTap)] {
            if (tap) tap();
            Telemetry::recordV2(telemetry::Command::threads_add_sources_clicked, {});
        }, std::nullopt, addSourcesButtonHeight, this);
        button->setObjectName(QStringLiteral("addSources"));
        add_ = button;
        column->addWidget(add_);
    }

    renderRows();
    lastCount_ = model_->selectedSourcesNumber.value();
    subs_.push_back(model_->selectedSourcesNumber.sink(DispatchQueue::main(), [this](const int& v) {
        if (v == lastCount_) return; // the value held when the list appeared is no change
        lastCount_ = v;
        countChanged(v);
    }));
    subs_.push_back(model_->resultsLoadingState.sink(DispatchQueue::main(), [this](const SourcesLoadingState& state) {
        const auto* failed = state.get<SourcesLoadingState::Error>();
        error_->setText(failed ? VmGenericErrorMessageView::textsFor(failed->error).title : QString());
        error_->setVisible(failed != nullptr);
        renderRows();
    }));
}

QString SourcesPopoverList::rowTitle(int row) const { return rows_.index(row, 0).data(Qt::DisplayRole).toString(); }

QRect SourcesPopoverList::rowRect(int row) const { return list_->visualRect(rows_.index(row, 0)); }

QRect SourcesPopoverList::trashRect(int row) const { return SourcesPopoverRowDelegate::trashRect(rowRect(row)); }

std::optional<int> SourcesPopoverList::trashShownRow() const { return isEditable_ ? delegate_.hovered() : std::nullopt; }

void SourcesPopoverList::hoverRow(std::optional<int> row) {
    const auto* source = row ? rows_.source(*row) : nullptr;
    hoveredId_ = source ? std::optional<std::string>((*source)->id) : std::nullopt;
    if (delegate_.hovered() == row) return;
    delegate_.setHovered(row);
    list_->viewport()->update();
}

void SourcesPopoverList::tapRow(int row, const QPoint& at) {
    const auto* source = rows_.source(row);
    if (!source) return;
    if (isEditable_ && trashRect(row).contains(at)) {
        remove(*source);
        return;
    }
    open(**source);
}

void SourcesPopoverList::open(const MemoryItem& source) {
    const auto& thread = model_->thread;
    if (!thread || !thread->owner.isMe) return;
    if (source.kind == MemoryItem::Kind::transcription) {
        sources_popover_list::openMeeting(source.id);
        return;
    }
    openSourceLink(source.deepLink);
}

void SourcesPopoverList::remove(std::shared_ptr<MemoryItem> source) {
    auto model = model_;
    model->removeSource(source->id);
    model->deleteSource(source);
    Telemetry::recordV2(telemetry::Command::threads_source_deleted, {{telemetry::MDKeys::source, telemetry::MDValues::after_confirmation}});
    renderRows();
}

void SourcesPopoverList::renderRows() {
    const auto& sources = model_->selectedSources;
    rows_.setSources(sources);
    // The highlight stays with its source when the rows change under the pointer.
    std::optional<int> hovered;
    for (int i = 0; hoveredId_ && i < static_cast<int>(sources.size()); ++i) {
        if (sources[i]->id == *hoveredId_) hovered = i;
    }
    delegate_.setHovered(hovered);
    list_->setVisible(!sources.empty());
    list_->viewport()->update();
    updateHeight();
}

void SourcesPopoverList::updateHeight() {
    const int n = static_cast<int>(model_->selectedSources.size());
    setFixedSize(n == 0 ? sources_popover_list::kEmptyWidth : sources_popover_list::kListWidth, heightFor(n, shouldShowAddSources_) + (error_->isVisible() ? error_->sizeHint().height() + spaceBetweenCellsAndButton : 0));
}

void SourcesPopoverList::countChanged(int value) {
    renderRows();
    if (!shouldDisplayPopover_.get || !shouldDisplayPopover_.get()) return;
    if (!shouldShowAddSources_ && value == 0) shouldDisplayPopover_.set(false);
    if (sourcesNumber_.set) sourcesNumber_.set(value);
}

void SourcesPopoverList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateHeight();
}

Popover* makeSourcesPopup(QWidget* window, const QString& objectName, QVBoxLayout*& column) {
    auto* popup = new Popover(window, objectName);
    column = popup->column();
    return popup;
}

void showPopupBelow(QWidget& popup, const QWidget& anchor) {
    if (auto* popover = dynamic_cast<Popover*>(&popup)) {
        popover->showAt(anchor);
        return;
    }
    popup.adjustSize();
    const QPoint below = anchor.mapToGlobal(QPoint(anchor.width() / 2, anchor.height()));
    popup.move(below.x() - popup.width() / 2, below.y() + 4);
    popup.show();
}

void dismissPopup(QWidget*& slot) {
    if (!slot) return;
    QWidget* popup = std::exchange(slot, nullptr);
    popup->hide();
    popup->deleteLater();
}

} // namespace velmora::app
