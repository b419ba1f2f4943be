#pragma once
// Painting pieces shared by the helpers: soft shadows, blurs and rounded outlines.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QListView;
class QPixmap;
class QWidget;

namespace velmora::app::painting {

// `shape` filled with `color` and blurred by `radius`, on a transparent
// canvas of `canvas` points at the pixel ratio. Cache the result.
QImage shadow(const QPainterPath& shape, QSizeF canvas, qreal radius, const QColor& color, qreal devicePixelRatio);

// `image` blurred by `radius` points at its own pixel ratio, the same blur as
// the shadows'. What spreads past its edges is kept: the result is wider and
// higher by blurMargin() pixels on every side. Cache the result.
QImage blurred(const QImage& image, qreal radius);
int blurMargin(qreal radius, qreal devicePixelRatio);

// A rounded rectangle; the radius is limited to half the shorter side.
QPainterPath roundedRect(const QRectF& rect, qreal radius);

// A list whose rows a delegate paints on its card's own ground: no frame,
// selection or focus of its own, pixel scrolling, no horizontal bar, rows of
// their own heights, the pointer followed for hover.
void paintedRows(QListView& list);

// The widget at its size hint, drawn once at `ratio` on a transparent ground:
// a stamp a delegate paints for rows that have no widget of their own.
QPixmap picture(QWidget& widget, qreal ratio);

} // namespace velmora::app::painting
