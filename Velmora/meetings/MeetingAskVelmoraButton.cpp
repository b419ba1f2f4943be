#include "Velmora/meetings/MeetingAskVelmoraButton.h"

#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

namespace meeting_ask_velmora_button {
namespace {

constexpr double cornerRadius = 8;
constexpr double markSize = 18;
constexpr double shadowOpacity = 0.33;
constexpr double shadowRadius = 5;
constexpr QPointF shadowOffset{3, 5};
constexpr int springMs = 450; // response 0.3 s, damping 0.75: settled in about half a second

const QFont& labelFont() {
    static const QFont font = style::font("MatterSQTrial-Regular", 15);
    return font;
}

} // namespace
} // namespace meeting_ask_velmora_button

MeetingAskVelmoraButton::MeetingAskVelmoraButton(QString description, double height, double space, std::function<void()> onTap,
                                                 QWidget* parent)
    : QWidget(parent), description_(std::move(description)), height_(height), space_(space), onTap_(std::move(onTap)), tileWidth_(height) {
    setObjectName("askAboutMeeting");
    setAccessibleName(localized("Ask Velmora about this meeting"));
    setFocusPolicy(Qt::StrongFocus);
    // The widget's own cursor: nothing to balance when it goes away mid-hover.
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    spring_ = new QVariantAnimation(this);
    spring_->setEasingCurve(Activity::springCurve());
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        tileWidth_ = height_ + (expandedWidth() - height_) * std::max(0.0, progress_);
        fitSize();
    });
    style::markKeyboardFocus(*this, meeting_ask_velmora_button::cornerRadius);
    fitSize();
}

void MeetingAskVelmoraButton::fitSize() {
    // The tile with its padding; laid out against the trailing edge, it grows leftward.
    setFixedSize(sizeHint());
    update();
}

double MeetingAskVelmoraButton::labelWidth() const { return std::ceil(QFontMetricsF(meeting_ask_velmora_button::labelFont()).horizontalAdvance(description_)); }

double MeetingAskVelmoraButton::expandedWidth() const { return 2 * space_ + height_ + labelWidth(); }

QSize MeetingAskVelmoraButton::sizeHint() const {
    return {static_cast<int>(std::ceil(tileWidth_)) + trailingPadding, static_cast<int>(std::ceil(height_)) + bottomPadding};
}

void MeetingAskVelmoraButton::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    spring_->stop();
    spring_->setStartValue(progress_);
    spring_->setEndValue(hovered ? 1.0 : 0.0);
    spring_->setDuration(style::duration(meeting_ask_velmora_button::springMs));
    if (spring_->duration() == 0) {
        progress_ = hovered ? 1.0 : 0.0;
        tileWidth_ = hovered ? expandedWidth() : height_;
        fitSize();
        return;
    }
    spring_->start();
}

void MeetingAskVelmoraButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void MeetingAskVelmoraButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void MeetingAskVelmoraButton::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void MeetingAskVelmoraButton::mouseReleaseEvent(QMouseEvent* event) {
    const QRectF tile(width() - trailingPadding - tileWidth_, 0, tileWidth_, height_);
    if (std::exchange(pressed_, false) && event->button() == Qt::LeftButton && tile.contains(event->position()) && onTap_) onTap_();
    event->accept();
}

void MeetingAskVelmoraButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onTap_) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MeetingAskVelmoraButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF tile(width() - trailingPadding - tileWidth_, 0, tileWidth_, height_);
    QPainterPath shape;
    shape.addRoundedRect(tile, meeting_ask_velmora_button::cornerRadius, meeting_ask_velmora_button::cornerRadius);
    const QImage shadow =
        painting::shadow(shape, size(), meeting_ask_velmora_button::shadowRadius, QColor::fromRgbF(0, 0, 0, meeting_ask_velmora_button::shadowOpacity), devicePixelRatioF());
    p.drawImage(meeting_ask_velmora_button::shadowOffset, shadow);
    p.fillPath(shape, style::color("surfaces"));
    p.setClipPath(shape);
    const double t = std::clamp(progress_, 0.0, 1.0);
    const double s = space_ * t;
    const double w = labelWidth() * t;
    // The row (mark, gap, label, gap) is centred in the tile.
    const double rowWidth = meeting_ask_velmora_button::markSize + s + w + s;
    double x = tile.left() + (tile.width() - rowWidth) / 2;
    const QPixmap mark = style::icon("velmora", {meeting_ask_velmora_button::markSize, meeting_ask_velmora_button::markSize}, style::color("dark-headings"), devicePixelRatioF());
    p.drawPixmap(QRectF(x, tile.center().y() - meeting_ask_velmora_button::markSize / 2, meeting_ask_velmora_button::markSize, meeting_ask_velmora_button::markSize), mark, QRectF(mark.rect()));
    x += meeting_ask_velmora_button::markSize + s;
    if (w > 0) {
        p.setOpacity(t);
        p.setFont(meeting_ask_velmora_button::labelFont());
        p.setPen(style::color("dark-headings"));
        p.setClipRect(QRectF(x, tile.top(), w, tile.height()), Qt::IntersectClip);
        const double full = labelWidth();
        p.drawText(QRectF(x + (w - full) / 2, tile.top(), full, tile.height()), Qt::AlignCenter, localized("Ask Velmora about this meeting"));
    }
}

} // namespace velmora::app
