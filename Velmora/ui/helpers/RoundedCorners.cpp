#include "Velmora/ui/helpers/RoundedCorners.h"

#include <algorithm>

namespace velmora::app {

QPainterPath RoundedCorners::path(const QRectF& rect) const {
    const double w = rect.width();
    const double h = rect.height();
    auto limit = [&](double r) { return std::min(w / 2, std::min(h / 2, r)); };
    const double tl2 = limit(tl), tr2 = limit(tr), bl2 = limit(bl), br2 = limit(br);
    // Qt's arcs run counter-clockwise for positive sweeps in y-up terms; in
    // the widget's y-down space a negative sweep turns the way the outline goes.
    auto arc = [](QPainterPath& p, double cx, double cy, double r, double startDegrees) {
        p.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), startDegrees, -90);
    };
    QPainterPath p;
    p.moveTo(w / 2, 0);
    p.lineTo(w - tr2, 0);
    arc(p, w - tr2, tr2, tr2, 90);
    p.lineTo(w, h - br2);
    arc(p, w - br2, h - br2, br2, 0);
    p.lineTo(bl2, h);
    arc(p, bl2, h - bl2, bl2, 270);
    p.lineTo(0, tl2);
    arc(p, tl2, tl2, tl2, 180);
    p.closeSubpath();
    return p;
}

} // namespace velmora::app
