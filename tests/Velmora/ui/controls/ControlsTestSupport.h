#pragma once
// Small helpers shared by the controls' tests.
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QWidget>

#include <string>

#include <gtest/gtest.h>

#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"

namespace velmora::test {

inline QImage solidImage(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

inline QByteArray pngOf(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Blob ids and names no other test process uses at the same time.
inline std::string uniqueName(const std::string& prefix) {
    return prefix + "-" + std::to_string(QRandomGenerator::global()->generate64());
}

// Widgets tests switch animations off unless they test motion.
struct NoAnimations {
    NoAnimations() { app::Activity::setAnimationsEnabled(false); }
    ~NoAnimations() { app::Activity::setAnimationsEnabled(true); }
};

// Shows the widget in a window and waits until it is on screen.
// The pointer is parked off screen first, so no hover starts by itself.
inline bool showAndWait(QWidget& widget) {
    QCursor::setPos(-1000, -1000);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

// A click where the pointer would land: on the topmost child under `point`
// (a window coordinate), as a person's click would be delivered.
inline void clickAt(QWidget& window, QPoint point) {
    QWidget* target = window.childAt(point);
    if (!target) target = &window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, point));
}

// The widget's pixel at a point in logical coordinates.
inline QColor pixelAt(QWidget& widget, QPoint point) {
    const QImage image = widget.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(point.x() * ratio), int(point.y() * ratio)));
}

// Views read the source tree's resources; animations jump; a missing asset fails the test.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        useSourceResources();
        app::Activity::setAnimationsEnabled(false);
        app::style::setMissingAssetHandler([](const std::string& message) { ADD_FAILURE() << message; });
    }
    void TearDown() override {
        app::style::setMissingAssetHandler({});
        app::Activity::setAnimationsEnabled(true);
    }
};

// The first descendant of that type and object name.
template <class T = QWidget> T* child(QWidget& parent, const QString& name) {
    return parent.findChild<T*>(name);
}

} // namespace velmora::test
