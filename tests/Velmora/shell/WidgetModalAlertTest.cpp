#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Velmora/shell/WidgetModalAlert.h"
#include "support/Gallery.h"

using velmora::app::WidgetModalAlert;

TEST(WidgetModalAlertTest, ShowsTheTextsAboveOtherWindowsUntilDismissed) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), WidgetModalAlert::objectName);
        EXPECT_EQ(box->text(), "Velmora is about to resume!");
        EXPECT_EQ(box->informativeText(), "To pause Velmora again, click the Velmora icon in the menu bar");
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        ASSERT_EQ(box->buttons().size(), 1);
        velmora::test::snapshot(*box, "widget-modal-alert-resume-alert");
        seen = true;
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    });
    WidgetModalAlert().runModal({"Velmora is about to resume!", "To pause Velmora again, click the Velmora icon in the menu bar", 3});
    EXPECT_TRUE(seen);
    EXPECT_FALSE(QApplication::activeModalWidget());
}
