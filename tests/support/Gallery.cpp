#include "Gallery.h"

#include <cmath>
#include <filesystem>

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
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

void useSourceResources() {
    platform::Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
}

} // namespace velmora::test
