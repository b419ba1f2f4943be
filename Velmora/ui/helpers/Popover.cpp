#include "Velmora/ui/helpers/Popover.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

namespace popover_look {
namespace {

constexpr double kShadowAlpha = 0.16;
constexpr int kShadowSteps = 7;
constexpr double kShadowDrop = 3;
constexpr double kOutlineWidth = 1;
constexpr double kDimAlpha = 0.32;

QColor outlineColor() { return style::findColor("neutral-75").value_or(QColor(227, 227, 230)); }

} // namespace
} // namespace popover_look

Popover::Popover(QWidget* window, const QString& objectName, bool popup)
    : QWidget(window, popup ? (Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
                            : (Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                               Qt::WindowDoesNotAcceptFocus)),
      background_(style::findColor("neutral-00").value_or(Qt::white)) {
    setObjectName(objectName);
    style::seeThroughWhereBlending(*this);
    if (!popup) setAttribute(Qt::WA_ShowWithoutActivating);
    column_ = new QVBoxLayout(this);
    column_->setSpacing(0);
    column_->setContentsMargins(shadowMargin, shadowMargin + int(arrowSize.height()), shadowMargin, shadowMargin);
    style::whenBlendingChanges(*this, [this] {
        shadow_ = QImage();
        style::fitWindowToSurface(*this, outline());
        update();
    });
}

void Popover::setBackground(const QColor& color) {
    background_ = color;
    update();
}

QRectF Popover::cardRect() const {
    QRectF r = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    if (edge_ == Edge::top) r.setTop(r.top() + arrowSize.height());
    else r.setBottom(r.bottom() - arrowSize.height());
    return r;
}

QPainterPath Popover::arrow() const {
    const QRectF card = cardRect();
    // The arrow keeps clear of the rounded corners; its base reaches a point into the card.
    const double half = arrowSize.width() / 2;
    const double x = std::clamp(arrowX_, card.left() + cornerRadius + half, card.right() - cornerRadius - half);
    QPainterPath arrow;
    if (edge_ == Edge::top) {
        arrow.moveTo(x - half, card.top() + 1);
        arrow.lineTo(x, card.top() - arrowSize.height());
        arrow.lineTo(x + half, card.top() + 1);
    } else {
        arrow.moveTo(x - half, card.bottom() - 1);
        arrow.lineTo(x, card.bottom() + arrowSize.height());
        arrow.lineTo(x + half, card.bottom() - 1);
    }
    arrow.closeSubpath();
    return arrow;
}

QPainterPath Popover::outline() const {
    const double radius = style::surfaceRadius(cornerRadius);
    QPainterPath path;
    path.addRoundedRect(cardRect(), radius, radius);
    return path.united(arrow()).simplified();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPainterPath shape = outline();
    if (!style::windowsBlend()) {
        // The window is cut to the card and its arrow: no shadow, edges as
        // sharp as the cut, the outline inside it and open where the arrow joins.
        painter.fillPath(shape, background_);
        painter.setPen(QPen(popover_look::outlineColor(), popover_look::kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cardRect().toRect().adjusted(0, 0, -1, -1));
        painter.fillPath(arrow(), background_);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow: the card's shape spread in fading rings, kept for the size.
    const qreal ratio = devicePixelRatioF();
    if (shadow_.isNull() || shadowFor_ != size() || shadowRatio_ != ratio || shadowEdge_ != edge_ ||
        shadowArrowX_ != arrowX_) {
        shadow_ = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        shadow_.setDevicePixelRatio(ratio);
        shadow_.fill(Qt::transparent);
        QPainter p(&shadow_);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, popover_look::kShadowDrop);
        for (int i = popover_look::kShadowSteps; i >= 1; --i) {
            QColor c(0, 0, 0);
            c.setAlphaF(float(popover_look::kShadowAlpha / popover_look::kShadowSteps));
            p.setPen(QPen(c, 2.0 * i * shadowMargin / popover_look::kShadowSteps / 1.6, Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
        shadowFor_ = size();
        shadowRatio_ = ratio;
        shadowEdge_ = edge_;
        shadowArrowX_ = arrowX_;
    }
    painter.drawImage(QPointF(0, 0), shadow_);
    painter.fillPath(shape, background_);
    painter.setPen(QPen(popover_look::outlineColor(), popover_look::kOutlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void Popover::showAt(const QWidget& anchor) {
    const QRect global(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
    showAt(global, *anchor.window());
}

void Popover::showAt(const QRect& globalAnchor, const QWidget& area) {
    QRect room(area.mapToGlobal(QPoint(0, 0)), area.size());
    room = room.adjusted(windowInset, windowInset, -windowInset, -windowInset);
    place(globalAnchor, room);
    show();
    raise();
}

void Popover::place(const QRect& anchor, const QRect& room) {
    const int arrow = int(arrowSize.height());
    // Measured with the arrow on top; the card itself is the same either way.
    column_->setContentsMargins(shadowMargin, shadowMargin + arrow, shadowMargin, shadowMargin);
    adjustSize();
    QSize full = size();
    const int cardHeight = full.height() - 2 * shadowMargin - arrow;
    const int cardWidth = full.width() - 2 * shadowMargin;
    // Below when it fits there or fits better there than above.
    const int below = room.bottom() - (anchor.bottom() + anchorGap + arrow);
    const int above = (anchor.top() - anchorGap - arrow) - room.top();
    edge_ = (below >= cardHeight || below >= above) ? Edge::top : Edge::bottom;
    // Too tall for the room it has: the card is made as tall as the room.
    const int fitHeight = std::max(0, std::min(cardHeight, edge_ == Edge::top ? below : above));
    if (fitHeight < cardHeight) full.setHeight(full.height() - (cardHeight - fitHeight));
    if (edge_ == Edge::top) {
        column_->setContentsMargins(shadowMargin, shadowMargin + arrow, shadowMargin, shadowMargin);
    } else {
        column_->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin + arrow);
    }
    resize(full);
    // Centred under the anchor, shifted to stay inside the room.
    const int centre = anchor.center().x();
    int cardLeft = centre - cardWidth / 2;
    cardLeft = std::clamp(cardLeft, room.left(), std::max(room.left(), room.right() + 1 - cardWidth));
    const int x = cardLeft - shadowMargin;
    const int y = edge_ == Edge::top ? anchor.bottom() + 1 + anchorGap - shadowMargin
                                     : anchor.top() - anchorGap - full.height() + shadowMargin;
    move(x, y);
    arrowX_ = double(centre - x);
    shadow_ = QImage();
    style::fitWindowToSurface(*this, outline());
    update();
}

namespace {

class DimCover final : public QWidget {
public:
    explicit DimCover(QWidget& window) : QWidget(&window) {
        setObjectName(QStringLiteral("sheetBackdrop"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        window.installEventFilter(this);
        setGeometry(window.rect());
        show();
        raise();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (event->type() == QEvent::ChildAdded) raise();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor dim(0, 0, 0);
        dim.setAlphaF(float(popover_look::kDimAlpha));
        painter.fillRect(rect(), dim);
    }
};

} // namespace

QWidget* dimWindow(QWidget& window) { return new DimCover(window); }

} // namespace velmora::app
