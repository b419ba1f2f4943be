#include "Velmora/ui/helpers/Painting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QLayout>
#include <QListView>
#include <QPixmap>
#include <QWidget>
#include <QPainter>

namespace velmora::app::painting {
namespace {

// One box pass along rows (or columns) of a buffer of `channels` values per pixel.
void boxPass(std::vector<int>& data, int width, int height, int channels, int radius, bool horizontal) {
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const std::size_t step = horizontal ? channels : static_cast<std::size_t>(width) * channels;
    std::vector<int> line(static_cast<std::size_t>(length) * channels);
    const int window = 2 * radius + 1;
    int sum[4];
    for (int l = 0; l < lines; ++l) {
        int* start = data.data() + (horizontal ? static_cast<std::size_t>(l) * width * channels : static_cast<std::size_t>(l) * channels);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < channels; ++c) line[i * channels + c] = start[i * step + c];
        for (int c = 0; c < channels; ++c) {
            sum[c] = 0;
            for (int i = 0; i <= radius && i < length; ++i) sum[c] += line[i * channels + c];
        }
        for (int i = 0; i < length; ++i) {
            const int out = i - radius;
            const int in = i + radius + 1;
            for (int c = 0; c < channels; ++c) {
                start[i * step + c] = sum[c] / window;
                if (out >= 0) sum[c] -= line[out * channels + c];
                if (in < length) sum[c] += line[in * channels + c];
            }
        }
    }
}

// The box radius in pixels of three passes that come close to a Gaussian of
// sigma = radius / 2.
int boxRadius(qreal radius, qreal devicePixelRatio) { return static_cast<int>(std::lround(radius * devicePixelRatio / 2)); }

void blur3(std::vector<int>& data, int width, int height, int channels, int box) {
    if (box <= 0) return;
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, width, height, channels, box, true);
        boxPass(data, width, height, channels, box, false);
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
    blur3(data, w, h, 1, boxRadius(radius, devicePixelRatio));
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

int blurMargin(qreal radius, qreal devicePixelRatio) { return 3 * boxRadius(radius, std::max<qreal>(devicePixelRatio, 1)); }

QImage blurred(const QImage& image, qreal radius) {
    if (image.isNull()) return {};
    const qreal ratio = std::max<qreal>(image.devicePixelRatio(), 1);
    const int box = boxRadius(radius, ratio);
    const int margin = 3 * box;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width() + 2 * margin;
    const int h = source.height() + 2 * margin;
    std::vector<int> data(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        int* out = data.data() + (static_cast<std::size_t>(y + margin) * w + margin) * 4;
        for (int x = 0; x < source.width(); ++x) {
            out[x * 4 + 0] = qRed(row[x]);
            out[x * 4 + 1] = qGreen(row[x]);
            out[x * 4 + 2] = qBlue(row[x]);
            out[x * 4 + 3] = qAlpha(row[x]);
        }
    }
    blur3(data, w, h, 4, box);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int* in = data.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) row[x] = qRgba(in[x * 4], in[x * 4 + 1], in[x * 4 + 2], in[x * 4 + 3]);
    }
    out.setDevicePixelRatio(ratio);
    return out;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    radius = std::clamp<qreal>(radius, 0, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paintedRows(QListView& list) {
    list.setMouseTracking(true);
    list.setFrameShape(QFrame::NoFrame);
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setFocusPolicy(Qt::NoFocus);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setUniformItemSizes(false);
    list.setAttribute(Qt::WA_TranslucentBackground);
    list.viewport()->setAutoFillBackground(false);
    list.setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

QPixmap picture(QWidget& widget, qreal ratio) {
    widget.ensurePolished();
    widget.resize(widget.sizeHint());
    if (widget.layout()) widget.layout()->activate();
    QPixmap pixmap(widget.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

} // namespace velmora::app::painting
