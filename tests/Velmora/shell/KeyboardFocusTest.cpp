// Focus marks follow the keyboard: every Tab shows where the focus went, and a
// click rings nothing it did not hit, on the main window's pages.
#include "ShellFixture.h"

#include <QApplication>
#include <QTest>

#include "Velmora/shell/LandingView.h"
#include "Velmora/ui/controls/Activity.h"
#include "support/Gallery.h"

using namespace velmora;
using namespace velmora::test;
using app::MainWindow;
using Page = app::SettingsViewModel::Page;

namespace {

class KeyboardFocus : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        app::Activity::setAnimationsEnabled(false);
        MainWindow::contentSize() = {};
    }
    MainWindow& window() { return maestro().presenter().mainWindow(); }
    void land(const State& page) {
        maestro().presenter().show(page);
        drainMainQueue();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        auto* landing = window().findChild<app::LandingView*>("landingView");
        ASSERT_TRUE(landing);
        ASSERT_TRUE(drainMainQueue([&] { return landing->tutorialsChecked(); }));
        maestro().presenter().show(page);
        drainMainQueue();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    // The control's place in the window, with room for a ring drawn round it.
    static QRect placeOf(QWidget& control, QWidget& window) {
        return QRect(control.mapTo(&window, QPoint(0, 0)), control.size()).adjusted(-3, -3, 3, 3);
    }
    std::vector<QWidget*> shownMarks() {
        std::vector<QWidget*> marks;
        for (auto* mark : window().findChildren<QWidget*>("focusMark")) {
            if (mark->isVisible()) marks.push_back(mark);
        }
        return marks;
    }
};

TEST_F(KeyboardFocus, EachTabChangesThePictureOfTheControlItReaches) {
    const struct {
        const char* name;
        State page;
    } pages[] = {{"ask", State::landing(HomeState::ask_velmora())},
                 {"settings", State::landing(HomeState::settings(Page::preferences))}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        land(page.page);
        std::set<QWidget*> reached;
        for (int press = 0; press < 24; ++press) {
            QWidget* before = QApplication::focusWidget();
            const QImage was = window().grab().toImage();
            QTest::keyClick(before ? before : &window(), Qt::Key_Tab);
            drainMainQueue();
            QWidget* now = QApplication::focusWidget();
            if (!now || now == before || now->window() != &window()) continue;
            reached.insert(now);
            const QImage is = window().grab().toImage();
            const QRect place = placeOf(*now, window()).intersected(window().rect());
            const qreal ratio = is.devicePixelRatio();
            const QRect pixels(place.topLeft() * ratio, place.size() * ratio);
            EXPECT_NE(was.copy(pixels), is.copy(pixels))
                << "no visible mark on " << now->metaObject()->className() << " " << now->objectName().toStdString();
            if (reached.size() == 3) snapshot(window(), std::string("keyboard-focus-") + page.name);
        }
        EXPECT_GE(reached.size(), 3u) << "Tab moves through the page's controls";
    }
}

TEST_F(KeyboardFocus, AClickRingsNoControlItDidNotHit) {
    land(State::landing(HomeState::ask_velmora()));
    // The keyboard reached a control first: the click then takes over.
    QTest::keyClick(&window(), Qt::Key_Tab);
    drainMainQueue();
    for (const char* name : {"settingsButton", "memoryButton", "askButton"}) {
        SCOPED_TRACE(name);
        auto* button = window().findChild<QWidget*>(name);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        drainMainQueue();
        for (QWidget* mark : shownMarks()) {
            ADD_FAILURE() << "a ring on " << mark->parentWidget()->metaObject()->className() << " "
                          << mark->parentWidget()->objectName().toStdString() << " after clicking " << name;
        }
    }
    snapshot(window(), "keyboard-focus-after-clicks");
}

} // namespace
