#include "Velmora/memory/MemoryView.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEnterEvent>
#include <QPainter>
#include <QShowEvent>

#include "Velmora/memory/MemoryFiltersView.h"
#include "Velmora/memory/MemoryResultsView.h"
#include "Velmora/memory/MemoryText.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace {

using Page = MemoryNavigationViewModel::Page;

constexpr double kTitleSize = 24;
constexpr double kUnderlineOffset = 17;
constexpr double kQueryBarWidth = 315;
constexpr double kQueryBarShare = 0.45;
constexpr double kQueryBarMaxWidth = 640;
constexpr double kFiltersSearchWidth = 165;

QFont titleFont() { return style::font("MatterSQTrial-Regular", kTitleSize); }

} // namespace

// ---- page buttons ----

NavigationButton::NavigationButton(std::shared_ptr<MemoryNavigationViewModel> model, Page page, QWidget* parent)
    : QAbstractButton(parent), model_(std::move(model)), page_(page) {
    const auto title = MemoryNavigationViewModel::title(page);
    setText(QString::fromUtf8(title.data(), int(title.size())));
    setObjectName(page == Page::all ? "allMemoryButton" : "meetingsButton");
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    style::markKeyboardFocus(*this);
    connect(this, &QAbstractButton::clicked, this, [this] { model_->setCurrentPage(page_); });
    subscription_ = model_->currentPage().sink(DispatchQueue::main(), [this](const Page&) { update(); });
}

QSize NavigationButton::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height() + kUnderlineOffset / 2 + 2)));
}

QColor NavigationButton::titleColor() const {
    if (hovered_) return style::color("links");
    return style::color(model_->currentPage().value() == page_ ? "dark-headings" : "dark-body");
}

bool NavigationButton::underlined() const { return model_->currentPage().value() == page_; }

void NavigationButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(titleFont());
    const QColor color = titleColor();
    p.setFont(titleFont());
    p.setPen(color);
    const double textHeight = metrics.height();
    p.drawText(QRectF(0, 0, width(), textHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (underlined()) p.fillRect(QRectF(0, textHeight / 2 + kUnderlineOffset, width(), 1), color);
}

void NavigationButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void NavigationButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

MemoryNavigationView::MemoryNavigationView(std::shared_ptr<MemoryNavigationViewModel> model, QWidget* parent) : QWidget(parent) {
    setObjectName("memoryNavigation");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    for (Page page : MemoryNavigationViewModel::allPages) row->addWidget(new NavigationButton(model, page));
    row->addStretch();
}

NavigationButton* MemoryNavigationView::button(Page page) const {
    return findChild<NavigationButton*>(page == Page::all ? "allMemoryButton" : "meetingsButton");
}

// ---- one page ----

MemoryHomeView::MemoryHomeView(std::shared_ptr<MemoryViewModel> memoryViewModel, bool filterViewVisible, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(memoryViewModel)) {
    setObjectName("memoryHome");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(32);
    if (filterViewVisible) {
        filters_ = new MemoryFiltersView(viewModel_, kFiltersSearchWidth);
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(24, 0, 0, 0);
        indent->addWidget(filters_);
        column->addLayout(indent);
    }
    results_ = new MemoryResultsView(viewModel_);
    column->addWidget(results_, 1);
    // The open filter list floats above the results.
    if (filters_) filters_->raise();
}

// ---- the memory page ----

MemoryView::MemoryView(std::shared_ptr<MemoryNavigationViewModel> navigation, std::shared_ptr<MemoryViewModel> allMemory,
                       std::shared_ptr<MemoryViewModel> meetingsMemory, QWidget* parent)
    : QWidget(parent), model_(std::move(navigation)), allMemory_(std::move(allMemory)), meetingsMemory_(std::move(meetingsMemory)) {
    setObjectName("memoryView");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(56, 70, 56, 0);
    column_->setSpacing(32);
    auto* top = new QWidget;
    top->setObjectName("memoryTopRow");
    top->setMaximumHeight(56);
    topRow_ = new QHBoxLayout(top);
    topRow_->setContentsMargins(24, 0, 0, 0);
    topRow_->setSpacing(style::defaultSpacing);
    navigation_ = new MemoryNavigationView(model_);
    topRow_->addWidget(navigation_);
    navigationSpacer_ = new QWidget;
    navigationSpacer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    topRow_->addWidget(navigationSpacer_, 1);
    column_->addWidget(top);
    showPage(model_->currentPage().value());
    subscriptions_.push_back(model_->currentPage().sink(DispatchQueue::main(), [this](const Page& page) { showPage(page); }));
    for (auto* memory : {allMemory_.get(), meetingsMemory_.get()}) {
        subscriptions_.push_back(memory->queryIsActive.sink(DispatchQueue::main(), [this](bool) { renderTopRow(); }));
    }
}

MemoryView::~MemoryView() {
    pageSubscriptions_.clear();
    subscriptions_.clear();
}

const std::shared_ptr<MemoryViewModel>& MemoryView::pageViewModel(Page page) const { return page == Page::all ? allMemory_ : meetingsMemory_; }

void MemoryView::renderTopRow() {
    // An expanded search bar on either page hides the page buttons.
    const bool searching = allMemory_->queryIsActive.value() || meetingsMemory_->queryIsActive.value();
    navigation_->setVisible(!searching);
    navigationSpacer_->setVisible(!searching);
    if (queryBar_) queryBar_->refresh();
}

void MemoryView::showPage(Page page) {
    if (shownPage_ == page) return;
    shownPage_ = page;
    pageSubscriptions_.clear();
    auto model = pageViewModel(page);
    // Each page has a bar, a switch and a home view of its own.
    for (QWidget* old : {static_cast<QWidget*>(queryBar_), static_cast<QWidget*>(toggle_), static_cast<QWidget*>(home_)}) {
        if (!old) continue;
        old->hide();
        old->deleteLater();
    }
    auto navigation = model_;
    queryBar_ = new QueryBar({[model] { return model->query.value(); },
                              [model, navigation](QString q) {
                                  navigation->lastSearchQuery = q;
                                  model->query.send(std::move(q));
                              }},
                             {[model] { return model->queryIsActive.value(); }, [model](bool v) { model->queryIsActive.send(v); }},
                             memoryText("Find anything you've seen, said, or heard"), kQueryBarWidth, false, {});
    queryBar_->setObjectName("memoryQueryBar");
    topRow_->addWidget(queryBar_);
    fitQueryBar();
    toggle_ = new MemoryViewToggle(page);
    topRow_->addWidget(toggle_);
    home_ = new MemoryHomeView(model, true);
    column_->addWidget(home_, 1);
    // The owner may change the query itself (restoring, clearing): the bar shows it.
    pageSubscriptions_.push_back(model->query.sink(DispatchQueue::main(), [this](const QString&) {
        if (queryBar_) queryBar_->refresh();
    }));
    renderTopRow();
}

double MemoryView::queryBarWidth(int rowWidth) { return std::clamp(rowWidth * kQueryBarShare, kQueryBarWidth, kQueryBarMaxWidth); }

void MemoryView::fitQueryBar() {
    if (!queryBar_) return;
    const QMargins outer = column_->contentsMargins();
    const QMargins row = topRow_->contentsMargins();
    queryBar_->setBarWidth(queryBarWidth(width() - outer.left() - outer.right() - row.left() - row.right()));
}

void MemoryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitQueryBar();
}

void MemoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    model_->recordPageOpened();
    pageViewModel(model_->currentPage().value())->query.send(model_->lastSearchQuery);
}

void MemoryView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    model_->lastSearchQuery.clear();
    for (auto* memory : {allMemory_.get(), meetingsMemory_.get()}) {
        memory->query.send(QString());
        memory->queryIsActive.send(false);
    }
}

} // namespace velmora::app
