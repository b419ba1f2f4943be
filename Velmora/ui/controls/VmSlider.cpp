#include "Velmora/ui/controls/VmSlider.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

namespace velmora::app {

VmSlider::VmSlider(std::function<double()> getValue, std::function<void(double)> setValue, double minValue, double maxValue,
                   const VmSliderStyle& style, std::function<void(bool)> onScrubbing, QWidget* parent)
    : QWidget(parent), get_(std::move(getValue)), set_(std::move(setValue)), min_(minValue), max_(maxValue), style_(style),
      onScrubbing_(std::move(onScrubbing)) {
    setFixedHeight(static_cast<int>(std::ceil(style_.sliderHeight + 2 * hitMargin)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void VmSlider::setRange(double minValue, double maxValue) {
    min_ = minValue;
    max_ = maxValue;
    update();
}

double VmSlider::fillFraction() const {
    const double value = get_ ? get_() : 0;
    const double span = max_ - min_;
    // No range yet (the length still unknown) or no number: nothing filled.
    if (value == 0 || !std::isfinite(value) || !(span > 0)) return 0;
    return std::clamp(value / span, 0.0, 1.0);
}

double VmSlider::valueAt(double x) const {
    if (width() <= 0 || !std::isfinite(x)) return min_;
    const double v = (max_ - min_) * x / width();
    if (v > max_) return max_;
    if (v < min_) return min_;
    return v;
}

void VmSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double top = (height() - style_.sliderHeight) / 2;
    p.fillRect(QRectF(0, top, width(), style_.sliderHeight), style_.restTrackColor);
    p.fillRect(QRectF(0, top, fillFraction() * width(), style_.sliderHeight), style_.completedTrackColor);
}

void VmSlider::setScrubbing(bool scrubbing) {
    if (scrubbing == scrubbing_) return;
    scrubbing_ = scrubbing;
    if (onScrubbing_) onScrubbing_(scrubbing);
}

void VmSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    if (set_) set_(valueAt(event->position().x()));
    setScrubbing(true);
    update();
}

void VmSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!scrubbing_) return QWidget::mouseMoveEvent(event);
    event->accept();
    if (set_) set_(valueAt(event->position().x()));
    update();
}

void VmSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    setScrubbing(false);
}

} // namespace velmora::app
