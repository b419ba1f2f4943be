#include "Ink.h"

#include <QFontMetrics>
#include <QPalette>
#include <vector>
#include <QPainter>
#include <QWidget>

namespace velmora::test {

QImage renderInk(QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

std::optional<InkRows> inkRows(const QImage& source, int minAlpha) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::optional<InkRows> rows;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < minAlpha) continue;
            if (!rows) rows = InkRows{y, y};
            rows->bottom = y;
            break;
        }
    }
    return rows;
}

int wholeInkHeight(const QString& text, const QFont& font, qreal devicePixelRatio) {
    const QFontMetrics metrics(font);
    const QSize room(metrics.horizontalAdvance(text) + 4 * metrics.height(), 4 * metrics.height());
    QImage image((QSizeF(room) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(metrics.height(), 2 * metrics.height()), text);
    }
    const auto rows = inkRows(image);
    return rows ? rows->height() : 0;
}

namespace {

// Text drawn in pure magenta, told from any ground the views use.
const QColor marker(255, 0, 255);

bool isMarker(QRgb pixel) {
    return qAlpha(pixel) > 40 && qRed(pixel) - qGreen(pixel) > 100 && qBlue(pixel) - qGreen(pixel) > 100;
}

std::optional<InkRows> markerRows(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::optional<InkRows> rows;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!isMarker(line[x])) continue;
            if (!rows) rows = InkRows{y, y};
            rows->bottom = y;
            break;
        }
    }
    return rows;
}

// The widget and its children drawn with their text in the marker colour.
QImage renderText(QWidget& widget) {
    std::vector<std::pair<QWidget*, QPalette>> saved;
    std::vector<QWidget*> all{&widget};
    for (auto* child : widget.findChildren<QWidget*>()) all.push_back(child);
    for (auto* w : all) {
        saved.emplace_back(w, w->palette());
        QPalette palette = w->palette();
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(QPalette::All, role, marker);
        }
        w->setPalette(palette);
    }
    const qreal ratio = widget.devicePixelRatioF();
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (auto& [w, palette] : saved) w->setPalette(palette);
    return image;
}

} // namespace

::testing::AssertionResult drawsWholeLine(QWidget& widget, const QString& text, const QFont& font) {
    const QImage image = renderText(widget);
    const auto rows = markerRows(image);
    if (!rows) return ::testing::AssertionFailure() << "no text drawn";
    const int whole = wholeInkHeight(text, font, widget.devicePixelRatioF());
    if (rows->height() + 2 < whole) {
        return ::testing::AssertionFailure() << "text " << rows->height() << " rows high of " << whole << " in a widget "
                                             << image.height() << " rows high: the line is cut";
    }
    if (rows->bottom >= image.height() - 1) {
        return ::testing::AssertionFailure() << "text reaches the last row of " << image.height() << ": cut at the edge";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameWhereItDraws(QWidget& control, const QImage& a, const QImage& b) {
    const QImage ink = renderInk(control).convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size() || a.size() != ink.size()) return ::testing::AssertionFailure() << "pictures of different sizes";
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    QString where;
    for (int row = 0; row < ink.height(); ++row) {
        for (int column = 0; column < ink.width(); ++column) {
            // Its solid ink: an edge's soft fringe may share a pixel with what lies beside it.
            if (qAlpha(ink.pixel(column, row)) < 128 || x.pixel(column, row) == y.pixel(column, row)) continue;
            if (differing++ < 4) where += QStringLiteral(" (%1, %2)").arg(column).arg(row);
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels the control draws differ, of " << ink.width() << "x" << ink.height() << " at"
                                         << where.toStdString();
}

} // namespace velmora::test
