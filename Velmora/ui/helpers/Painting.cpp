#include "Velmora/ui/helpers/Painting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>

namespace velmora::app::painting {
namespace {

// One box pass along rows (or columns) of an 8-bit coverage buffer.
void boxPass(std::vector<int>& data, int width, int height, int radius, bool horizontal) {
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<int> line(length);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> int& { return horizontal ? data[l * width + i] : data[i * width + l]; };
        for (int i = 0; i < length; ++i) line[i] = at(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum / window;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= line[out];
            if (in < length) sum += line[in];
        }
    }
}

} // namespace

QImage shadow(const QPainterPath& shape, QSizeF canvas, qreal radius, const QColor& color, qreal devicePixelRatio) {
    devicePixelRatio = std::max<qreal>(devicePixelRatio, 1);
    const QSize pixels = (canvas * devicePixelRatio).toSize();
    if (pixels.isEmpty()) return {};
    QImage coverage(pixels, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.fillPath(shape, Qt::black);
    }
    const int w = pixels.width();
    const int h = pixels.height();
    std::vector<int> data(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* row = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x) data[y * w + x] = row[x];
    }
    // Three box passes each way come close to a Gaussian of sigma = radius / 2.
    const int box = static_cast<int>(std::lround(radius * devicePixelRatio / 2));
    if (box > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(data, w, h, box, true);
            boxPass(data, w, h, box, false);
        }
    }
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    const double a = color.alphaF();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double alpha = a * data[y * w + x] / 255.0;
            row[x] = qRgba(qRound(color.red() * alpha), qRound(color.green() * alpha), qRound(color.blue() * alpha),
                           qRound(255 * alpha));
        }
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    radius = std::clamp<qreal>(radius, 0, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace velmora::app::painting
