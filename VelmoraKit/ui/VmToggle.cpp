#include "VelmoraKit/ui/VmToggle.h"

#include <algorithm>

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "VelmoraKit/core/ColorHelpers.h"
#include "VelmoraKit/ui/ViewHelpers.h"
#include "VelmoraKit/ui/Spring.h"

namespace velmora {
namespace {

QColor toQColor(const Color& c, double opacity = 1.0) { return QColor::fromRgbF(c.red, c.green, c.blue, c.opacity * opacity); }

QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The toggle's own spring: a response of 0.5 s, critically damped (no
// overshoot), spread over the animation's duration and ending exactly at 1.
constexpr int kDurationMs = 600;
const SpringParameters kSpring = SpringParameters::fromResponse(0.5, 1.0);
qreal springCurve(qreal progress) {
    static const double end = springValue(kSpring, kDurationMs / 1000.0);
    return springValue(kSpring, progress * kDurationMs / 1000.0) / end;
}

} // namespace

VmToggle::VmToggle(Binding isOn, QSizeF size, QWidget* parent)
    : QAbstractButton(parent), isOn_(std::move(isOn)), size_(size) {
    style_.activeCircleColor = toQColor(Color::fromHex("006A69"));
    style_.inactiveCircleColor = toQColor(Color::fromHex("C60047"));
    style_.activeBackgroundColor = toQColor(Color::fromHex("00C000"), 0.25);
    style_.inactiveBackgroundColor = toQColor(Color::fromHex("C60047"), 0.25);
    style_.width = size.width();
    style_.height = size.height();
    setCheckable(true);
    setChecked(this->isOn());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    ViewHelpers::focusMark(*this, style_.activeCircleColor, size.height() / 2);
    progress_ = this->isOn() ? 1.0 : 0.0;
    setAttribute(Qt::WA_TranslucentBackground);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kDurationMs);
    QEasingCurve curve;
    curve.setCustomType(springCurve);
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

void VmToggle::refresh() {
    animation_->stop();
    setChecked(isOn());
    progress_ = isOn() ? 1.0 : 0.0;
    update();
}

QColor VmToggle::trackColor() const { return mix(style_.inactiveBackgroundColor, style_.activeBackgroundColor, progress_); }
QColor VmToggle::knobColor() const { return mix(style_.inactiveCircleColor, style_.activeCircleColor, progress_); }
double VmToggle::knobOffset() const { return -style_.height / 2 + progress_ * style_.height; }
bool VmToggle::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

QSize VmToggle::sizeHint() const { return size_.toSize(); }

void VmToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track of width by height, centred; its ends fully rounded.
    const QRectF track(QPointF((width() - style_.width) / 2, (height() - style_.height) / 2),
                       QSizeF(style_.width, style_.height));
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, style_.height / 2, style_.height / 2);
    p.fillPath(trackPath, trackColor());
    const double diameter = std::min(style_.width, style_.height);
    const QPointF centre = track.center() + QPointF(knobOffset(), 0);
    QPainterPath knob;
    knob.addEllipse(centre, diameter / 2, diameter / 2);
    p.fillPath(knob, knobColor());
}

void VmToggle::nextCheckState() {
    // The caller's value decides; the button's own checked state only mirrors it.
    const bool on = !isOn();
    if (isOn_.set) isOn_.set(on);
    setChecked(isOn());
    startAnimation(*animation_, progress_, isOn() ? 1.0 : 0.0);
}

void VmToggle::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace velmora
