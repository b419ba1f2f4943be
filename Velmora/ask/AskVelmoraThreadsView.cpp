#include "Velmora/ask/AskVelmoraThreadsView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/ThreadTile.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace {

using ask::localized;

using Loading = AskVelmoraThreadManager::LoadingState;

constexpr double kPillRadius = 8;
constexpr double kPanelRadius = 16;
constexpr int kIconSize = 20;
constexpr int kPanelTop = 16;
constexpr int kPanelLeading = 32;
constexpr int kPanelBottom = 26;
constexpr int kPanelTrailing = 16; // 18 less the 2 points the 324-point column has no room for
constexpr int kDividerWidth = 6;
constexpr int kNewThreadHeight = 40;
constexpr int kNewThreadPadding = 24;
constexpr int kNewThreadTop = 20;
constexpr int kNewThreadIcon = 24;
constexpr int kNewThreadSpacing = 8;
constexpr int kPlaceholders = 8;
constexpr int kPlaceholderHeight = 65;
constexpr double kPlaceholderRadius = 6;
constexpr int kPlaceholderPadding = 24;
constexpr int kListBottom = 16;


} // namespace

// ---- Threads button --------------------------------------------------------------

AskVelmoraThreadsButton::AskVelmoraThreadsButton(Binding<bool> threadsVisible, QWidget* parent)
    : QWidget(parent), threadsVisible_(std::move(threadsVisible)) {
    setObjectName(QStringLiteral("threadsButton"));
    setAccessibleName(localized("Threads"));
    setFixedSize(pillSize.width() + trailingPadding, pillSize.height() + topPadding);
    setFocusPolicy(Qt::StrongFocus);
    style::markKeyboardFocus(*this, kPillRadius);
    ViewHelpers::setCursorPointingHandOnHover(*this);
}

QRect AskVelmoraThreadsButton::pillRect() const { return QRect(QPoint(0, topPadding), pillSize); }

void AskVelmoraThreadsButton::refresh() { update(); }

void AskVelmoraThreadsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF pill = QRectF(pillRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(style::color("neutral-75"), 1));
    painter.setBrush(style::color(threadsOnHover_ ? "dark-body" : "neutral-75"));
    painter.drawPath(painting::roundedRect(pill, kPillRadius));

    const QColor foreground = threadsOnHover_ ? QColor(Qt::white) : style::color("dark-body");
    const QFont font = style::font("MatterSQTrial-Regular", 15);
    const QString text = localized("Threads");
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    const double total = kIconSize + style::defaultSpacing + textWidth;
    const double left = pill.center().x() - total / 2;
    painter.save();
    painter.translate(left + kIconSize / 2.0, pill.center().y());
    const bool shown = threadsVisible_.get && threadsVisible_.get();
    if (!shown) painter.rotate(180);
    painter.drawPixmap(QPointF(-kIconSize / 2.0, -kIconSize / 2.0),
                       style::icon("sidebar-right", QSizeF(kIconSize, kIconSize), foreground, devicePixelRatioF()));
    painter.restore();
    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(QRectF(left + kIconSize + style::defaultSpacing, pill.top(), textWidth + 2, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void AskVelmoraThreadsButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    threadsOnHover_ = true;
    update();
}

void AskVelmoraThreadsButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    threadsOnHover_ = false;
    update();
}

void AskVelmoraThreadsButton::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pillRect().contains(event->position().toPoint())) toggle();
}

void AskVelmoraThreadsButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AskVelmoraThreadsButton::toggle() {
    const bool now = !(threadsVisible_.get && threadsVisible_.get());
    if (threadsVisible_.set) threadsVisible_.set(now);
    Telemetry::recordV2(telemetry::Command::past_threads_button_clicked,
                        {{telemetry::MDKeys::value, now ? telemetry::MDValues::expand : telemetry::MDValues::collapse}});
    update();
}

// ---- New Thread -----------------------------------------------------------------

AskVelmoraNewThreadButton::AskVelmoraNewThreadButton(AskVelmoraThreadManager& threadManager, QWidget* parent)
    : QWidget(parent), threadManager_(threadManager) {
    setObjectName(QStringLiteral("newThreadButton"));
    setFixedHeight(kNewThreadHeight + kNewThreadTop);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kNewThreadPadding, kNewThreadTop, kNewThreadPadding, 0);
    row->setSpacing(kNewThreadSpacing);
    auto* icon = new ImageView(style::image("plus-circle"), ImageView::ContentMode::fit, this);
    icon->setTemplateTint(style::color("links"));
    icon->setFixedSize(kNewThreadIcon, kNewThreadIcon);
    row->addWidget(icon);
    text_ = new QLabel(localized("New Thread"), this);
    text_->setObjectName(QStringLiteral("newThreadText"));
    text_->setFont(style::font("MatterSQTrial-Regular", 15));
    text_->installEventFilter(this);
    ViewHelpers::setCursorPointingHandOnHover(*this);
    row->addWidget(text_);
    row->addStretch();
    restyle();
}

bool AskVelmoraNewThreadButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_) {
        switch (event->type()) {
        case QEvent::Enter:
            hovered_ = true;
            restyle();
            break;
        case QEvent::Leave:
            hovered_ = false;
            restyle();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) create();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AskVelmoraNewThreadButton::create() {
    // One creation at a time: repeated clicks would make several empty threads.
    if (creating_) return;
    Telemetry::record(telemetry::Command::start_a_new_thread_clicked);
    creating_ = true;
    restyle();
    std::weak_ptr<bool> alive = alive_;
    threadManager_.createThread("", {}, [alive, this](bool) {
        if (alive.expired()) return;
        creating_ = false;
        restyle();
    });
}

void AskVelmoraNewThreadButton::restyle() {
    text_->setEnabled(!creating_);
    style::setTextColor(*text_, creating_ ? "dark-body" : (hovered_ ? "links" : "dark-headings"));
}

// ---- The list -------------------------------------------------------------------

AskVelmoraThreadsList::AskVelmoraThreadsList(VmThreadsPtr threads, AskVelmoraThreadManager& threadManager, QWidget* parent)
    : QWidget(parent), threads_(std::move(threads)), threadManager_(threadManager) {
    setObjectName(QStringLiteral("threadsList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, kListBottom);
    column_->setSpacing(0);
    column_->addStretch();
    scroll_->setWidget(content);
    // The side panel's grey shows through: setWidget turns the filling on.
    content->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    auto page = std::move(threads_);
    setThreads(std::move(page));
}

void AskVelmoraThreadsList::setThreads(VmThreadsPtr threads) {
    threads_ = std::move(threads);
    subscription_ = threads_->partials.sink(DispatchQueue::main(), [this](const std::vector<AskVelmoraThreadPartialPtr>& p) { render(p); });
}

std::vector<ThreadTile*> AskVelmoraThreadsList::tiles() const {
    std::vector<ThreadTile*> out;
    for (const auto& id : order_) out.push_back(tiles_.at(id));
    return out;
}

ThreadTile* AskVelmoraThreadsList::tile(const std::string& id) const {
    auto found = tiles_.find(id);
    return found == tiles_.end() ? nullptr : found->second;
}

void AskVelmoraThreadsList::render(const std::vector<AskVelmoraThreadPartialPtr>& partials) {
    std::vector<std::string> ids;
    std::map<std::string, ThreadTile*> kept;
    for (const auto& p : partials) {
        if (kept.count(p->id)) continue;
        ids.push_back(p->id);
        auto found = tiles_.find(p->id);
        if (found != tiles_.end() && found->second->canShow(*p)) {
            if (found->second->partial() != p) found->second->setPartial(p);
            kept[p->id] = found->second;
            tiles_.erase(found);
        } else {
            kept[p->id] = new ThreadTile(p, threadManager_, scroll_->widget());
        }
    }
    for (auto& [id, gone] : tiles_) delete gone;
    tiles_ = std::move(kept);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ThreadTile* t = tiles_.at(ids[i]);
        column_->removeWidget(t);
        column_->insertWidget(static_cast<int>(i), t);
        t->show();
    }
    const bool reordered = ids != order_;
    order_ = std::move(ids);
    if (reordered && !order_.empty()) {
        ++scrollsToTop_;
        scroll_->verticalScrollBar()->setValue(0);
    }
}

AskVelmoraThreadsLoadingList::AskVelmoraThreadsLoadingList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("threadsLoadingList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPlaceholderPadding, kPlaceholderPadding, kPlaceholderPadding, kPlaceholderPadding);
    column->setSpacing(style::defaultSpacing);
    for (int i = 0; i < kPlaceholders; ++i) {
        auto* shape = new LoadingShape(std::nullopt, kPlaceholderHeight, LoadingShape::roundedRectangle(kPlaceholderRadius), this);
        shape->setFixedHeight(kPlaceholderHeight);
        column->addWidget(shape);
    }
    column->addStretch();
}

// ---- The column ------------------------------------------------------------------

AskVelmoraThreadsView::AskVelmoraThreadsView(AskVelmoraThreadManager& threadManager, Binding<bool> threadsVisible, QWidget* parent)
    : QWidget(parent), threadManager_(threadManager), threadsVisible_(std::move(threadsVisible)) {
    setObjectName(QStringLiteral("threadsView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    button_ = new AskVelmoraThreadsButton(threadsVisible_, this);
    column->addWidget(button_, 0, Qt::AlignRight);
    auto* wrapper = new QWidget(this);
    auto* padding = new QVBoxLayout(wrapper);
    padding->setContentsMargins(kPanelLeading, kPanelTop, kPanelTrailing, kPanelBottom);
    panel_ = new ask::RoundedPanel("neutral-85", "neutral-75", kPanelRadius, 0, wrapper);
    panel_->setObjectName(QStringLiteral("threadsPanel"));
    panel_->setFixedWidth(listWidth);
    panelLayout_ = new QVBoxLayout(panel_);
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    panelLayout_->setSpacing(0);
    padding->addWidget(panel_);
    column->addWidget(wrapper, 1);
    row->addLayout(column);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("threadsDivider"));
    divider->setFixedWidth(kDividerWidth);
    divider->setAutoFillBackground(true);
    style::setBackgroundColor(*divider, style::color("neutral-75"));
    row->addWidget(divider);

    subs_.push_back(threadManager_.partialsLoading.sink(DispatchQueue::main(), [this](const Loading&) { render(); }));
    subs_.push_back(threadManager_.partials.sink(DispatchQueue::main(), [this](const VmThreadsPtr&) { render(); }));
    refreshVisibility();
}

void AskVelmoraThreadsView::refreshVisibility() {
    const bool shown = threadsVisible_.get && threadsVisible_.get();
    setFixedWidth(shown ? columnWidth : 0);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setVisible(shown);
    button_->refresh();
}

void AskVelmoraThreadsView::render() {
    const Loading state = threadManager_.partialsLoading.value();
    int kind = 2;
    if (state.is<Loading::Loading>() || state.is<Loading::Idle>()) kind = 0;
    if (state.is<Loading::Error>()) kind = 1;
    const VmThreadsPtr page = threadManager_.partials.value();
    // An error is drawn anew for each failure; the list only when its page changes.
    if (kind == shown_ && kind == 0) return;
    if (kind == shown_ && kind == 2 && page == shownPage_) return;
    // A newer page in the list already shown keeps the list and its tiles.
    if (kind == shown_ && kind == 2 && page && list_) {
        shownPage_ = page;
        list_->setThreads(page);
        return;
    }
    shown_ = kind;
    shownPage_ = page;
    if (content_) {
        panelLayout_->removeWidget(content_);
        // Hidden now: until it is deleted the old content would still be drawn under the new one.
        content_->hide();
        content_->deleteLater();
    }
    newThread_ = nullptr;
    list_ = nullptr;
    if (kind == 0) {
        content_ = new AskVelmoraThreadsLoadingList(panel_);
    } else if (kind == 1) {
        const auto* failed = state.get<Loading::Error>();
        content_ = new VmGenericErrorMessageView(failed ? failed->error : std::nullopt, panel_);
    } else {
        content_ = new QWidget(panel_);
        content_->setObjectName(QStringLiteral("threadsColumn"));
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(style::defaultSpacing);
        newThread_ = new AskVelmoraNewThreadButton(threadManager_, content_);
        column->addWidget(newThread_);
        if (page) {
            list_ = new AskVelmoraThreadsList(page, threadManager_, content_);
            column->addWidget(list_, 1);
        } else {
            column->addStretch();
        }
    }
    panelLayout_->addWidget(content_);
    content_->show();
}

} // namespace velmora::app
