#pragma once
// A rectangle outline with its own radius per corner.
#include <QPainterPath>
#include <QRectF>

namespace velmora::app {

struct RoundedCorners {
    double tl = 0;
    double tr = 0;
    double bl = 0;
    double br = 0;

    // Laid out from (0, 0) to the rectangle's size (its position is not
    // added); each radius is limited to half the height and half the width.
    // Starts at the middle of the top edge and runs clockwise on screen.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace velmora::app
