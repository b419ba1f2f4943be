#pragma once
// Painting pieces shared by the helpers: soft shadows and rounded outlines.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace velmora::app::painting {

// `shape` filled with `color` and blurred by `radius`, on a transparent
// canvas of `canvas` points at the pixel ratio. Cache the result.
QImage shadow(const QPainterPath& shape, QSizeF canvas, qreal radius, const QColor& color, qreal devicePixelRatio);

// A rounded rectangle; the radius is limited to half the shorter side.
QPainterPath roundedRect(const QRectF& rect, qreal radius);

} // namespace velmora::app::painting
