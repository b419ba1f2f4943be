#include "VelmoraKit/core/GeometryHelpers.h"

#include <cmath>

#include "Platform/WindowServer.h"

namespace velmora {

std::optional<QPointF> fromQuartzToCocoa(QPointF point) {
    for (const auto& screen : platform::WindowServer::shared()->screens()) {
        if (screen.isPrimary()) return QPointF(point.x(), screen.frame.height() - point.y());
    }
    return std::nullopt;
}

double distance(QPointF point, QPointF from) { return std::hypot(point.x() - from.x(), point.y() - from.y()); }

QPointF upperLeftCorner(const QRectF& rect) { return {rect.x(), rect.y()}; }
QPointF upperRightCorner(const QRectF& rect) { return {rect.x() + rect.width(), rect.y()}; }
QPointF lowerLeftCorner(const QRectF& rect) { return {rect.x(), rect.y() + rect.height()}; }
QPointF lowerRightCorner(const QRectF& rect) { return {rect.x() + rect.width(), rect.y() + rect.height()}; }

} // namespace velmora
