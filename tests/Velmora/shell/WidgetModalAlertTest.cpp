#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Velmora/app/Alerts.h"
#include "Velmora/shell/WidgetModalAlert.h"
#include "support/Gallery.h"

using velmora::app::Alerts;
using velmora::app::AlertQuestion;
using velmora::app::WidgetModalAlert;

namespace {
const char* const kMessage = "Velmora is about to resume!";
const char* const kInformative = "To pause Velmora again, click the Velmora icon in the system tray";
} // namespace

TEST(WidgetModalAlertTest, TheResumeAlertIsTheApplicationsOwnAlertAndWaitsUntilDismissed) {
    Alerts::clearAsked();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), Alerts::objectName);
        EXPECT_EQ(box->windowTitle(), "Velmora");
        EXPECT_EQ(box->text(), kMessage);
        EXPECT_EQ(box->informativeText(), kInformative);
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().first()->text(), "OK");
        velmora::test::snapshot(*box, "widget-modal-alert-resume-alert");
        seen = true;
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    });
    WidgetModalAlert().runModal({kMessage, kInformative, 3});
    EXPECT_TRUE(seen);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_EQ(Alerts::asked(), (std::vector<AlertQuestion>{{kMessage, kInformative, {"OK"}}}));
}

TEST(WidgetModalAlertTest, AnAnswerGivenInTheUsersPlaceEndsTheWait) {
    Alerts::answerNextWith({0});
    WidgetModalAlert().runModal({kMessage, kInformative, 3});
    EXPECT_FALSE(QApplication::activeModalWidget());
    Alerts::clearAsked();
}
