#include "Gallery.h"

#include <cmath>
#include <filesystem>

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include "Platform/Bundle.h"

namespace velmora::test {

std::string galleryDirectory() { return VELMORA_GALLERY_DIR; }

std::string snapshot(QWidget& view, const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(galleryDirectory(), ec);
    if (!view.testAttribute(Qt::WA_WState_Polished)) view.ensurePolished();
    // Layouts of children still waiting for their turn are settled first, so
    // the picture shows what the next frame would, not stale places.
    for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (view.layout()) view.layout()->activate();
    if (view.size().isEmpty()) view.adjustSize();
    const QPixmap picture = view.grab();
    if (picture.isNull()) return {};
    // Translucent views are shown on a light grey ground so their edges read.
    QPixmap framed(picture.size());
    framed.setDevicePixelRatio(picture.devicePixelRatio());
    framed.fill(QColor(236, 236, 240));
    {
        QPainter painter(&framed);
        painter.drawPixmap(0, 0, picture);
    }
    const double ratio = picture.devicePixelRatio();
    std::string suffix;
    if (std::abs(ratio - 1.0) > 0.01) {
        suffix = "@" + std::to_string(static_cast<int>(std::lround(ratio))) + "x";
    }
    const auto file = (std::filesystem::path(galleryDirectory()) / (name + suffix + ".png")).string();
    return framed.save(QString::fromStdString(file), "PNG") ? file : std::string();
}

namespace {

// What the window paints, settled as for snapshot(), and the part of it a screen shows, in pixels.
QImage painted(QWidget& window, QRegion& shown) {
    if (!window.testAttribute(Qt::WA_WState_Polished)) window.ensurePolished();
    for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window.layout()) window.layout()->activate();
    if (window.size().isEmpty()) window.adjustSize();
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double ratio = image.devicePixelRatio();
    shown = QRegion(image.rect());
    if (!window.mask().isEmpty()) {
        QRegion scaled;
        for (const QRect& r : window.mask()) {
            scaled += QRect(QPoint(int(std::lround(r.left() * ratio)), int(std::lround(r.top() * ratio))),
                            QPoint(int(std::lround((r.right() + 1) * ratio)) - 1, int(std::lround((r.bottom() + 1) * ratio)) - 1));
        }
        shown &= scaled;
    }
    return image;
}

} // namespace

std::string snapshotWithoutCompositor(QWidget& window, const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(galleryDirectory(), ec);
    QRegion shown;
    QImage image = painted(window, shown);
    if (image.isNull()) return {};
    // The server shows the window's pixels as they are: whatever is see-through loses its alpha.
    QImage onScreen = image.copy();
    for (int y = 0; y < onScreen.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(onScreen.scanLine(y));
        for (int x = 0; x < onScreen.width(); ++x) line[x] = line[x] | 0xff000000u;
    }
    QImage framed(image.size(), QImage::Format_ARGB32_Premultiplied);
    framed.fill(QColor(236, 236, 240));
    {
        QPainter painter(&framed);
        painter.setClipRegion(shown);
        painter.drawImage(0, 0, onScreen);
    }
    const double ratio = image.devicePixelRatio();
    const std::string suffix = std::abs(ratio - 1.0) > 0.01 ? "@" + std::to_string(static_cast<int>(std::lround(ratio))) + "x" : "";
    const auto file = (std::filesystem::path(galleryDirectory()) / (name + suffix + ".png")).string();
    return framed.save(QString::fromStdString(file), "PNG") ? file : std::string();
}

int seeThroughPixels(QWidget& window) {
    QRegion shown;
    const QImage image = painted(window, shown);
    int count = 0;
    for (const QRect& r : shown) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x) {
                if (qAlpha(line[x]) < 255) ++count;
            }
        }
    }
    return count;
}

void useSourceResources() {
    platform::Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
}

} // namespace velmora::test
