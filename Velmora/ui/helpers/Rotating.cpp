#include "Velmora/ui/helpers/Rotating.h"

#include <QConicalGradient>
#include <QPainter>
#include <QVariantAnimation>

#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr int ringSide = 16;
constexpr int ringTurnMs = 750;
constexpr double ringTrimStart = 0.05;
constexpr double ringTrimEnd = 0.95;
constexpr double ringRestingAngle = -100;

QVariantAnimation* endlessTurn(QObject* owner, int milliseconds, std::function<void(double)> apply) {
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(std::max(1, milliseconds));
    turn->setLoopCount(-1);
    turn->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(turn, &QVariantAnimation::valueChanged, owner,
                     [apply = std::move(apply)](const QVariant& v) { apply(v.toDouble()); });
    return turn;
}

} // namespace

RotatingNSView::RotatingNSView(QWidget* view, double width, double height, double oneRotationDuration, QWidget* parent)
    : QWidget(parent), view_(view) {
    setFixedSize(static_cast<int>(width), static_cast<int>(height));
    setAttribute(Qt::WA_TranslucentBackground);
    if (view_) {
        // The view is drawn, turned, rather than placed: widgets cannot rotate.
        view_->setParent(this);
        view_->setGeometry(rect());
        view_->hide();
        view_->setAttribute(Qt::WA_DontShowOnScreen);
        picture_ = view_->grab();
    }
    rotation_ = endlessTurn(this, static_cast<int>(oneRotationDuration * 1000), [this](double a) {
        angle_ = a;
        update();
    });
    rotation_->setObjectName("rotationAnimation");
}

// Turns only while on screen: a hidden view asking for frames would wake the
// main thread sixty times a second for nothing.
void RotatingNSView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!style::animationsEnabled()) return;
    if (rotation_->state() == QAbstractAnimation::Paused) rotation_->resume();
    else rotation_->start();
}

void RotatingNSView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (rotation_->state() == QAbstractAnimation::Running) rotation_->pause();
}

void RotatingNSView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    const QSizeF size = picture_.deviceIndependentSize();
    painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), picture_);
}

RotatingRing::RotatingRing(double lineWidth, QColor circleColor, QWidget* parent)
    : QWidget(parent), lineWidth_(lineWidth), circleColor_(circleColor) {
    setFixedSize(ringSide, ringSide);
    turn_ = endlessTurn(this, ringTurnMs, [this](double a) {
        isRotating_ = a;
        update();
    });
}

void RotatingRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (style::animationsEnabled()) turn_->start();
}

void RotatingRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_->stop();
}

void RotatingRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(isRotating_ + ringRestingAngle);
    // Fades in clockwise from the start of the outline (3 o'clock).
    QColor clear = circleColor_;
    clear.setAlphaF(0);
    QConicalGradient gradient(QPointF(0, 0), 0);
    gradient.setColorAt(0, circleColor_);
    gradient.setColorAt(1, clear);
    QPen pen(QBrush(gradient), lineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    const double r = ringSide / 2.0 - lineWidth_ / 2;
    const QRectF circle(-r, -r, 2 * r, 2 * r);
    // Qt's angles run counter-clockwise: a clockwise trim is a negative span.
    painter.drawArc(circle, static_cast<int>(-360 * ringTrimStart * 16),
                    static_cast<int>(-360 * (ringTrimEnd - ringTrimStart) * 16));
}

} // namespace velmora::app
