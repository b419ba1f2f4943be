#pragma once
// Points and rectangles of the window server (y grows downwards) and their
// conversion to desktop coordinates (y grows upwards from the bottom-left of
// the primary screen).
#include <optional>

#include <QPointF>
#include <QRectF>

namespace velmora {

// x unchanged, y measured from the primary screen's bottom instead of its
// top. Absent when no screen has its frame at the origin.
std::optional<QPointF> fromQuartzToCocoa(QPointF point);

// Euclidean distance between the two points.
double distance(QPointF point, QPointF from);

// Corners with y growing downwards: "upper" is the origin side.
QPointF upperLeftCorner(const QRectF& rect);   // (x, y)
QPointF upperRightCorner(const QRectF& rect);  // (x + width, y)
QPointF lowerLeftCorner(const QRectF& rect);   // (x, y + height)
QPointF lowerRightCorner(const QRectF& rect);  // (x + width, y + height)

} // namespace velmora
