#pragma once
// Shared by the dot's view tests: resources from the source tree, animations
// off, missing assets fail the test, and a window to hold a view.
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

namespace velmora::test {

class DotViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        useSourceResources();
        app::Activity::setAnimationsEnabled(false);
        app::style::setMissingAssetHandler([](const std::string& message) { ADD_FAILURE() << message; });
    }
    void TearDown() override {
        drainMainQueue();
        app::style::setMissingAssetHandler({});
        app::Activity::setAnimationsEnabled(true);
    }
};

// Shows the view in a window with the pointer parked away from it.
inline bool showDot(QWidget& view) {
    QCursor::setPos(-1000, -1000);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// The view's pixel at a logical point.
inline QColor pixelOf(QWidget& view, QPointF point) {
    const QImage image = view.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(point.x() * ratio), int(point.y() * ratio)));
}

} // namespace velmora::test
