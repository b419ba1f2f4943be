#include "Velmora/permissions/Surface.h"

#include <QPainter>

#include "Velmora/ui/helpers/Painting.h"

namespace velmora::app {

Surface::Surface(QColor fill, double cornerRadius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(cornerRadius) {}

void Surface::setFill(const QColor& fill) {
    if (fill_ == fill) return;
    fill_ = fill;
    update();
}

void Surface::setStroke(std::optional<QColor> stroke, double width) {
    stroke_ = std::move(stroke);
    strokeWidth_ = width;
    update();
}

void Surface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    p.fillPath(painting::roundedRect(area, radius_), fill_);
    if (stroke_) {
        const double inset = strokeWidth_ / 2;
        QPen pen(*stroke_, strokeWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.strokePath(painting::roundedRect(area.adjusted(inset, inset, -inset, -inset), radius_ - inset), pen);
    }
}

} // namespace velmora::app
