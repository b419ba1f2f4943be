#include "Velmora/ui/helpers/Tooltip.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace {

constexpr double shadowMargin = 10;
constexpr double verticalPadding = 4;
constexpr double horizontalPadding = 8;
constexpr double bubbleRadius = 4;
constexpr double sideGap = 20;
constexpr double shadowOpacity = 0.33;
constexpr double shadowRadius = 2;
constexpr int popoverIdLength = 12;

} // namespace

// ---- Panel ----

PopoverPanel::PopoverPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    style::seeThroughWhereBlending(*this);
    setAttribute(Qt::WA_DeleteOnClose, false);  // hidden and reused
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void PopoverPanel::setContent(QWidget* content) {
    if (content_ == content) return;
    delete content_;
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

// ---- Bubble ----

CustomPopoverContentView::CustomPopoverContentView(QWidget* content, std::optional<double> preferredWidth,
                                                   std::optional<double> preferredHeight, TooltipSide side,
                                                   QColor background, QWidget* parent)
    : QWidget(parent), content_(content), side_(side), background_(background) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The bubble's own scheme is dark: light text unless the content says otherwise.
    QPalette dark = palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) dark.setColor(role, Qt::white);
    setPalette(dark);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(static_cast<int>(shadowMargin + horizontalPadding),
                               static_cast<int>(shadowMargin + verticalPadding),
                               static_cast<int>(shadowMargin + horizontalPadding),
                               static_cast<int>(shadowMargin + verticalPadding));
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // its ideal size, both ways
    style::whenBlendingChanges(*this, [this] {
        if (isVisible()) fitWindow();
        update();
    });
    if (content_) {
        if (preferredWidth) content_->setFixedWidth(static_cast<int>(*preferredWidth));
        if (preferredHeight) content_->setFixedHeight(static_cast<int>(*preferredHeight));
        layout->addWidget(content_, 0, Qt::AlignCenter);
    }
}

QRectF CustomPopoverContentView::bubbleRect() const {
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

QPainterPath CustomPopoverContentView::shape() const {
    const QRectF b = bubbleRect();
    QPainterPath path = painting::roundedRect(b, style::surfaceRadius(bubbleRadius));
    const double w = arrowSize.width();
    const double h = arrowSize.height();
    QPolygonF arrow;
    // The arrow sticks out of the edge that faces the anchor and points at it.
    switch (side_) {
    case TooltipSide::top:
        arrow << QPointF(b.center().x() - w / 2, b.bottom()) << QPointF(b.center().x() + w / 2, b.bottom())
              << QPointF(b.center().x(), b.bottom() + h);
        break;
    case TooltipSide::bottom:
        arrow << QPointF(b.center().x() - w / 2, b.top()) << QPointF(b.center().x() + w / 2, b.top())
              << QPointF(b.center().x(), b.top() - h);
        break;
    case TooltipSide::leading:
        arrow << QPointF(b.right() - 1, b.center().y() - w / 2) << QPointF(b.right() - 1, b.center().y() + w / 2)
              << QPointF(b.right() - 1 + h, b.center().y());
        break;
    case TooltipSide::trailing:
        arrow << QPointF(b.left() + 1, b.center().y() - w / 2) << QPointF(b.left() + 1, b.center().y() + w / 2)
              << QPointF(b.left() + 1 - h, b.center().y());
        break;
    }
    QPainterPath arrowPath;
    arrowPath.addPolygon(arrow);
    arrowPath.closeSubpath();
    return path.united(arrowPath);
}

void CustomPopoverContentView::fitWindow() {
    QWidget* panel = window();
    if (panel == this) return;
    style::fitWindowToSurface(*panel, shape().translated(mapTo(panel, QPointF(0, 0))));
}

void CustomPopoverContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitWindow();
}

void CustomPopoverContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) fitWindow();
}

void CustomPopoverContentView::paintEvent(QPaintEvent*) {
    const QPainterPath bubble = shape();
    if (!style::windowsBlend()) {
        // Its window is cut to the bubble: no shadow, edges as sharp as the cut.
        QPainter painter(this);
        painter.fillPath(bubble, background_);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    if (shadow_.isNull() || shadowFor_ != size() || shadowRatio_ != dpr) {
        shadow_ = painting::shadow(bubble, size(), shadowRadius, QColor::fromRgbF(0, 0, 0, shadowOpacity), dpr);
        shadowFor_ = size();
        shadowRatio_ = dpr;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(), shadow_);
    painter.fillPath(bubble, background_);
}

// ---- Modifier ----

TooltipModifier::TooltipModifier(QWidget& anchor, TooltipSide side, QColor backgroundColor,
                                 std::optional<double> preferredWidth, std::optional<double> preferredHeight,
                                 double extraPaddingForFlipViews, ContentFactory content,
                                 std::function<void()> tooltipDismissed, bool isVEWindow)
    : QObject(&anchor), anchor_(&anchor), side_(side), background_(backgroundColor), preferredWidth_(preferredWidth),
      preferredHeight_(preferredHeight), extraPadding_(extraPaddingForFlipViews), content_(std::move(content)),
      tooltipDismissed_(std::move(tooltipDismissed)), isVEWindow_(isVEWindow) {
    hover_ = ViewHelpers::whenHovered(anchor, [this](bool inside) { hovered(inside); });
    anchor.installEventFilter(this);
}

TooltipModifier::~TooltipModifier() {
    delete hover_;
    delete panel_;
}

bool TooltipModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == anchor_ && event->type() == QEvent::Hide) {
        // The anchor left the screen.
        popoverData_.reset();
        closePanel();
        dismissed();
    }
    return false;
}

void TooltipModifier::dismissed() {
    if (tooltipDismissed_) tooltipDismissed_();
}

void TooltipModifier::hovered(bool inside) {
    if (inside) {
        shouldRemoveTooltip_ = false;
        auto* view = new CustomPopoverContentView(content_ ? content_() : nullptr, preferredWidth_, preferredHeight_,
                                                  side_, background_);
        popoverData_ = CustomPopoverData{VelmoraKit::Util::generateBase62(popoverIdLength), view};
    } else {
        popoverData_.reset();
    }
    closePanel();
    if (!panel_) panel_ = new PopoverPanel;
    // Every show carries the content of this hover.
    panel_->setContent(popoverData_ ? popoverData_->content.data() : nullptr);
    if (popoverData_) {
        popoverData_->content->adjustSize();
        fullSize_ = popoverData_->content->size();
    }
    updatePanelPosition();
}

void TooltipModifier::closePanel() {
    if (panel_) panel_->hide();
}

void TooltipModifier::setShouldRemoveTooltip(bool remove) {
    shouldRemoveTooltip_ = remove;
    if (!remove) return;
    popoverData_.reset();
    closePanel();
    dismissed();
}

QWidget* TooltipModifier::hostWindow() const {
    const char* role = isVEWindow_ ? "dotPanel" : "main";
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->property(windowRoleProperty).toString() != QLatin1String(role)) continue;
        if (isVEWindow_ && !window->isVisible()) continue;
        return window;
    }
    return nullptr;
}

void TooltipModifier::updatePanelPosition() {
    if (!popoverData_ || !anchor_) {
        closePanel();
        return;
    }
    QWidget* host = hostWindow();
    if (!host) return;
    // The anchor's centre on screen, from the host window's frame and the
    // anchor's frame in that window.
    const QRectF content = QRectF(anchor_->rect()).translated(anchor_->mapTo(anchor_->window(), QPoint(0, 0)));
    const QPointF windowOrigin = anchor_->window() == host ? QPointF(host->geometry().topLeft())
                                                           : QPointF(anchor_->window()->geometry().topLeft());
    const double w = fullSize_.width();
    const double h = fullSize_.height();
    const double cx = windowOrigin.x() + content.center().x();
    const double cy = windowOrigin.y() + content.center().y() - extraPadding_;
    QPointF origin(cx - w / 2, cy);
    parentPositionInView_ = origin;
    switch (side_) {
    case TooltipSide::top: origin = QPointF(cx - w / 2, cy - sideGap - h); break;
    case TooltipSide::bottom: origin = QPointF(cx - w / 2, cy + sideGap); break;
    case TooltipSide::leading: origin = QPointF(cx - w - sideGap, cy - h / 2); break;
    case TooltipSide::trailing: origin = QPointF(cx + sideGap, cy - h / 2); break;
    }
    parentPositionInView_ = origin;
    showPanel(QRectF(origin, fullSize_));
}

void TooltipModifier::contentSizeChanged() {
    if (!popoverData_ || !popoverData_->content) return;
    popoverData_->content->adjustSize();
    fullSize_ = popoverData_->content->size();
    if (panel_ && panel_->isVisible()) updatePanelPosition();
}

void TooltipModifier::showPanel(const QRectF& frame) {
    if (!panel_) panel_ = new PopoverPanel;
    panel_->setGeometry(frame.toRect());
    panel_->show();
    panel_->raise();
}

TooltipModifier* tooltip(QWidget& anchor, QColor backgroundColor, TooltipModifier::ContentFactory content,
                         bool isVEWindow, TooltipSide side) {
    return new TooltipModifier(anchor, side, backgroundColor, std::nullopt, std::nullopt, 0, std::move(content), {},
                               isVEWindow);
}

} // namespace velmora::app
