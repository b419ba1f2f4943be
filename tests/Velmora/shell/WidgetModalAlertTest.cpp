// The application's alerts: its own sheet in its own faces and pills, never
// a stock message box; long texts shown whole; Return, Escape and the pills
// answer; the frameworks' modal alert waits for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "Velmora/app/Alerts.h"
#include "Velmora/shell/WidgetModalAlert.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

using velmora::app::AlertQuestion;
using velmora::app::Alerts;
using velmora::app::AlertWindow;
using velmora::app::WidgetModalAlert;
namespace style = velmora::app::style;

namespace {
const char* const kMessage = "Velmora is about to resume!";
const char* const kInformative = "To pause Velmora again, click the Velmora icon in the system tray";

AlertWindow* shownAlert() { return dynamic_cast<AlertWindow*>(QApplication::activeModalWidget()); }
} // namespace

TEST(WidgetModalAlertTest, TheResumeAlertIsTheApplicationsOwnAlertAndWaitsUntilDismissed) {
    velmora::test::useSourceResources();
    Alerts::clearAsked();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
        auto* alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->objectName(), Alerts::objectName);
        EXPECT_EQ(alert->windowTitle(), "Velmora");
        EXPECT_EQ(alert->message()->text(), kMessage);
        EXPECT_EQ(alert->informativeText()->text(), kInformative);
        // No main window: it floats above the others, in the middle of the screen.
        EXPECT_TRUE(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(alert->windowFlags().testFlag(Qt::FramelessWindowHint));
        ASSERT_EQ(alert->buttons().size(), 1u);
        EXPECT_EQ(alert->buttons()[0]->accessibleName(), "OK");
        velmora::test::snapshot(*alert, "widget-modal-alert-resume-alert");
        seen = true;
        QTest::mouseClick(alert->buttons()[0], Qt::LeftButton);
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

TEST(AlertsTest, AnAlertWearsTheApplicationsFacesAndShowsALongTextWhole) {
    velmora::test::useSourceResources();
    // A title of one long word and one of many: neither is cut, sideways or below.
    const QString longWord = QString("Quarterly-planning-with-the-whole-design-and-research-group-").repeated(3);
    const QString longTitle = QString("Weekly sync with the product team about the launch ").repeated(4);
    for (const QString& title : {longWord, longTitle}) {
        SCOPED_TRACE(title.toStdString());
        int answer = -2;
        Alerts::ask({"Error", "Failed to save audio for " + title, {"OK"}, true}, [&](int a) { answer = a; });
        auto* alert = shownAlert();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        velmora::test::drainMainQueue();
        QLabel* text = alert->informativeText();
        EXPECT_EQ(text->font().family(), style::font("MatterSQTrial-Regular", 14).family());
        EXPECT_EQ(alert->message()->font().family(), style::font("MatterSQTrial-Medium", 17).family());
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the last lines are cut";
        EXPECT_LE(text->width(), AlertWindow::width);
        EXPECT_TRUE(alert->rect().contains(QRect(text->mapTo(alert, QPoint(0, 0)), text->size())));
        // On a screen with room for it, all of it is on the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->availableGeometry().height() >= alert->height() &&
                                                                     screen->availableGeometry().width() >= alert->geometry().width()) {
            EXPECT_TRUE(screen->availableGeometry().contains(alert->geometry()));
        }
        velmora::test::snapshot(*alert, title == longWord ? "alert-save-audio-failed-long-word" : "alert-save-audio-failed-long-title");
        QTest::keyClick(alert, Qt::Key_Return);
        ASSERT_TRUE(velmora::test::drainMainQueue([&] { return answer != -2; }));
        EXPECT_EQ(answer, 0);
    }
    Alerts::clearAsked();
}

TEST(AlertsTest, TheDefaultAnswerSitsOnTheRightAndKeysAnswerAsTheyShould) {
    velmora::test::useSourceResources();
    struct Case {
        const char* name;
        QStringList buttons;
        std::function<void(AlertWindow&)> act;
        int expected;
    } cases[] = {
        {"Return gives the default", {"Reset All Settings", "Cancel"}, [](AlertWindow& a) { QTest::keyClick(&a, Qt::Key_Return); }, 0},
        {"Escape among several gives none", {"Reset All Settings", "Cancel"}, [](AlertWindow& a) { QTest::keyClick(&a, Qt::Key_Escape); }, -1},
        {"Escape with one gives it", {"OK"}, [](AlertWindow& a) { QTest::keyClick(&a, Qt::Key_Escape); }, 0},
        {"a click on the other", {"Reset All Settings", "Cancel"}, [](AlertWindow& a) { QTest::mouseClick(a.buttons()[1], Qt::LeftButton); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> answers;
        Alerts::ask({"Reset all settings?", "Velmora signs you out and quits.", c.buttons}, [&](int a) { answers.push_back(a); });
        auto* alert = shownAlert();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        if (c.buttons.size() == 2) {
            EXPECT_GT(alert->buttons()[0]->x(), alert->buttons()[1]->x()) << "the default on the right";
            if (std::string(c.name) == "Return gives the default") velmora::test::snapshot(*alert, "alert-two-answers");
        }
        c.act(*alert);
        // Once answered it is gone; a second key counts for nothing.
        velmora::test::drainMainQueue([&] { return !answers.empty(); });
        EXPECT_EQ(answers, std::vector<int>{c.expected});
        EXPECT_EQ(shownAlert(), nullptr);
    }
    Alerts::clearAsked();
}
