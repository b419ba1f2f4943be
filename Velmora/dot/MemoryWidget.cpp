#include "Velmora/dot/MemoryWidget.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>

#include "Velmora/dot/InvokedDotSearchBarView.h"
#include "Velmora/memory/MemoryPlaceholders.h"
#include "Velmora/memory/MemoryText.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

namespace {

constexpr int kPlaceholderRows = 25;
// A placeholder row is framed 30 high, 14 apart, but its 32-point circle
// overhangs the frame by a point above and below: the row is as tall as the
// circle and the gaps a point smaller each, so nothing is cut and the rows
// keep their places.
constexpr int kPlaceholderCircle = 32;
constexpr int kPlaceholderFrame = 30;
constexpr int kPlaceholderSpacing = 14 - (kPlaceholderCircle - kPlaceholderFrame) / 2;
constexpr int kListBottomPadding = 88;
constexpr double kPanelRadius = 16;

// One row: the item's icon on a bubble, its title and its age; "links" while hovered.
class InvokedRowDelegate : public QStyledItemDelegate {
public:
    InvokedRowDelegate(MemoryResultsModel& model, const MemoryInvokedList& list, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), MemoryInvokedList::rowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto item = model_.item(index.row());
        if (!item) return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF row = QRectF(option.rect).adjusted(8, 0, -8, 0);
        const QColor color = style::color(list_.hoveredRow() == index.row() ? "links" : "dark-headings");
        memorypaint::drawBubble(*p, row.topLeft(), item->icon().bitmap());
        const double textLeft = row.left() + 32 + 8;
        const QFont title = style::font("MatterSQTrial-Regular", 15);
        const QFont small = style::font("MatterSQTrial-Regular", 12);
        const double titleHeight = QFontMetricsF(title).height();
        const QString age = QString::fromStdString(timestampString(item->createdAt).value_or(""));
        const double ageHeight = age.isEmpty() ? 0 : QFontMetricsF(small).height() + 2;
        const double top = row.top() + (32 - titleHeight - ageHeight) / 2;
        memorypaint::drawStyledText(p, QRectF(textLeft, top, row.right() - textLeft, titleHeight),
                                    model_.title(*item), title, color, 1);
        if (!age.isEmpty()) {
            p->setFont(small);
            p->setPen(color);
            p->drawText(QRectF(textLeft, top + titleHeight + 2, row.right() - textLeft, ageHeight), Qt::AlignLeft | Qt::AlignVCenter, age);
        }
        p->fillRect(QRectF(option.rect.left(), option.rect.top() + 32 + 12, option.rect.width(), 1), style::color("neutral-75"));
        p->restore();
    }

private:
    MemoryResultsModel& model_;
    const MemoryInvokedList& list_;
};

QWidget* placeholderList() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName("memoryInvokedLoading");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPlaceholderSpacing);
    for (int i = 0; i < kPlaceholderRows; ++i) {
        auto* row = new QWidget;
        row->setFixedHeight(kPlaceholderCircle);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 0, 8, 0);
        line->setSpacing(8);
        line->addWidget(new LoadingShape(kPlaceholderCircle, kPlaceholderCircle, LoadingShape::circle()));
        auto* bars = new QVBoxLayout;
        bars->setContentsMargins(0, 0, 0, 0);
        bars->setSpacing(4);
        bars->addWidget(new LoadingShape(std::nullopt, 16, LoadingShape::roundedRectangle(4)));
        bars->addWidget(new LoadingShape(std::nullopt, 12, LoadingShape::roundedRectangle(4)));
        line->addLayout(bars, 1);
        column->addWidget(row);
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        style::setBackgroundColor(*divider, style::color("neutral-75"));
        column->addWidget(divider);
    }
    column->addStretch();
    setTransparentWidget(*scroll, content);
    scroll->setAttribute(Qt::WA_TransparentForMouseEvents);
    return scroll;
}

// The rounded panel behind the results.
class ResultsPanel : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = painting::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius);
        p.fillPath(shape, style::color("neutral-25"));
        p.strokePath(shape, QPen(style::color("neutral-75"), 1));
    }
};

} // namespace

// ---- list ----

MemoryInvokedList::MemoryInvokedList(MemoryResultsModel& model, QWidget* parent) : QListView(parent), model_(model) {
    setObjectName("memoryInvokedList");
    prepareResultList(*this, model, new InvokedRowDelegate(model, *this, this));
    // Room for the search bar floating over the panel's lower edge.
    setViewportMargins(0, 0, 0, kListBottomPadding);
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { checkPaging(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        paging_.reset();
        hoveredRow_.reset();
        checkPaging();
    });
}

void MemoryInvokedList::checkPaging() {
    if (isVisible()) executeDelayedItemsLayout();
    if (paging_.check(*this, model_.rowCount())) model_.viewModel().fetchResults(false, false);
}

void MemoryInvokedList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    checkPaging();
}

void MemoryInvokedList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    checkPaging();
}

void MemoryInvokedList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    checkPaging();
}

void MemoryInvokedList::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    std::optional<int> row;
    // The row's content is hovered, not its divider or the gap below it.
    if (index.isValid() && pos.y() - visualRect(index).top() < 32) row = index.row();
    viewport()->setCursor(index.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (row != hoveredRow_) {
        hoveredRow_ = row;
        viewport()->update();
    }
}

void MemoryInvokedList::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    hoveredRow_.reset();
    viewport()->update();
}

void MemoryInvokedList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    auto item = model_.item(indexAt(event->position().toPoint()).row());
    if (!item) return;
    model_.viewModel().recordDotItemOpened();
    openMemoryLink(item->deepLink);
}

// ---- widget ----

MemoryWidget::MemoryWidget(std::shared_ptr<MemoryViewModel> memoryViewModel, const CardWidgetActions& actions, QWidget* parent)
    : CardPage(memoryText("Memory"), nullptr, actions, parent), memoryViewModel_(std::move(memoryViewModel)),
      model_(new MemoryResultsModel(memoryViewModel_, this)) {
    setObjectName("memory");
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setSpacing(0);
    panel_ = new ResultsPanel;
    panel_->setObjectName("resultsPanel");
    panel_->setFixedHeight(panelHeight);
    // A stacked layout gives its pages its whole rectangle, margins or not:
    // the panel's insets come from the box around it.
    auto* insets = new QVBoxLayout(panel_);
    insets->setContentsMargins(8, 16, 8, 0);
    stack_ = new QStackedLayout;
    insets->addLayout(stack_);
    list_ = new MemoryInvokedList(*model_);
    stack_->addWidget(list_);
    grid->addWidget(panel_, 0, 0);

    auto* model = memoryViewModel_.get();
    searchBar_ = new InvokedDotSearchBarView(
        memoryText("Find anything"), {[model] { return model->query.value(); }, [model](QString q) { model->query.send(std::move(q)); }},
        false, nullptr);
    auto* barArea = new QVBoxLayout;
    barArea->setContentsMargins(0, 0, 0, 24);
    barArea->addStretch();
    barArea->addWidget(searchBar_);
    grid->addLayout(barArea, 0, 0);
    body()->addWidget(area);
    render();
    const auto again = [this](const auto&) { render(); };
    subscriptions_.push_back(memoryViewModel_->results.sink(DispatchQueue::main(), again));
    subscriptions_.push_back(memoryViewModel_->resultsLoadingState.sink(DispatchQueue::main(), again));
}

MemoryWidget::~MemoryWidget() { subscriptions_.clear(); }

void MemoryWidget::showView(Shown shown, QWidget* view) {
    if (current_ && current_ != view && current_ != list_) {
        stack_->removeWidget(current_);
        current_->deleteLater();
    }
    if (stack_->indexOf(view) < 0) stack_->addWidget(view);
    stack_->setCurrentWidget(view);
    current_ = view;
    shown_ = shown;
}

void MemoryWidget::render() {
    using S = MemoryViewModel::LoadingState;
    const auto state = memoryViewModel_->resultsLoadingState.value();
    if (const auto* error = state.get<S::Error>()) {
        // The cause is in the log (failLoadMemory_…); the person reads what went wrong in plain words.
        const auto texts = VmGenericErrorMessageView::textsFor(error->error);
        const QString text = texts.title + QLatin1Char('\n') + texts.subtitle;
        if (shown_ == Shown::error) {
            if (auto* label = qobject_cast<QLabel*>(current_)) label->setText(text);
            return;
        }
        auto* label = new Text(text);
        label->setObjectName("errorText");
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setFont(style::font("MatterSQTrial-Regular", 15));
        label->setLineSpacing(presetLineSpacing);
        style::setTextColor(*label, "dark-headings");
        showView(Shown::error, label);
        return;
    }
    if (state.is<S::Loading>() || state.is<S::Idle>()) {
        if (shown_ != Shown::loading || current_ == nullptr) showView(Shown::loading, placeholderList());
        return;
    }
    if (state.is<S::Success>() && memoryViewModel_->results.value().empty() && model_->rowCount() == 0) {
        if (shown_ != Shown::empty) {
            showView(Shown::empty, new MemoryResultsEmptyView(MemoryResultsView::helpMessage(memoryViewModel_->contentType), memoryViewModel_->query.value()));
        }
        return;
    }
    if (shown_ != Shown::list) showView(Shown::list, list_);
    list_->checkPaging();
}

} // namespace velmora::app
