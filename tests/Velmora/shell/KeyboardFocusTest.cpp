// Focus marks follow the keyboard: every Tab shows where the focus went, round
// the control it reached and nowhere else, and a click or a page's shortcut
// rings nothing, on the main window's pages.
#include "ShellFixture.h"

#include <QPointer>
#include <QAbstractItemView>
#include <algorithm>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

#include "Velmora/shell/LandingView.h"
#include "Velmora/ui/controls/Activity.h"
#include "support/Gallery.h"
#include "support/Ink.h"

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
        return QRect(control.mapTo(&window, QPoint(0, 0)), control.size()).adjusted(-4, -4, 4, 4);
    }
    std::vector<QWidget*> shownMarks() {
        std::vector<QWidget*> marks;
        for (auto* mark : window().findChildren<QWidget*>("focusMark")) {
            if (mark->isVisible()) marks.push_back(mark);
        }
        return marks;
    }
};

// Every stop of the Tab key on each page is a visible control, never a whole
// scrolling area; only the control that has the focus shows a ring, and the
// ring lies round it, clear of its text.
TEST_F(KeyboardFocus, EveryTabStopIsAVisibleControlRingedFromOutside) {
    const struct {
        const char* name;
        State page;
    } pages[] = {{"ask", State::landing(HomeState::ask_velmora())},
                 {"memory", State::landing(HomeState::memory())},
                 {"learn", State::landing(HomeState::learnVelmora())},
                 {"preferences", State::landing(HomeState::settings(Page::preferences))},
                 {"shortcuts", State::landing(HomeState::settings(Page::shortcuts))},
                 {"privacy", State::landing(HomeState::settings(Page::privacy))}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        land(page.page);
        std::set<QWidget*> reached;
        for (int press = 0; press < 60; ++press) {
            QWidget* before = QApplication::focusWidget();
            const QImage was = window().grab().toImage();
            QTest::keyClick(before ? before : &window(), Qt::Key_Tab);
            drainMainQueue();
            QWidget* now = QApplication::focusWidget();
            if (!now || now->window() != &window()) continue;
            if (!reached.insert(now).second) break;  // round the page once
            const std::string what = std::string(now->metaObject()->className()) + " " + now->objectName().toStdString();
            EXPECT_TRUE(now->isVisible() && !now->visibleRegion().isEmpty() && now->width() > 4 && now->height() > 4)
                << "a stop with nothing to see: " << what;
            EXPECT_EQ(qobject_cast<QScrollArea*>(now), nullptr) << "a whole scrolling area takes a stop: " << what;
            const auto marks = shownMarks();
            EXPECT_LE(marks.size(), 1u) << "rings on more than the focused control at " << what;
            const bool typesText = qobject_cast<QLineEdit*>(now) || qobject_cast<QTextEdit*>(now) || qobject_cast<QPlainTextEdit*>(now);
            if (typesText) continue;  // the caret shows where typing goes
            if (qobject_cast<QAbstractItemView*>(now)) {
                // A list marks its current row itself.
                const QRect area(now->mapTo(&window(), QPoint(0, 0)), now->size());
                const QImage is = window().grab().toImage();
                const qreal ratio = is.devicePixelRatio();
                const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
                EXPECT_NE(was.copy(pixels), is.copy(pixels)) << "a list that shows no focus: " << what;
                continue;
            }
            ASSERT_EQ(marks.size(), 1u) << "no ring on " << what;
            // Round the control (or the part it names), outside its own edge.
            const QRect control(now->mapTo(&window(), QPoint(0, 0)), now->size());
            const QRect ring = marks[0]->geometry();
            EXPECT_TRUE(placeOf(*now, window()).contains(ring)) << what;
            if (ring == placeOf(*now, window())) {
                // Clear of the control's text and edge: what it draws is as it was without the ring.
                const QImage ringed = window().grab(control).toImage();
                marks[0]->hide();
                const QImage bare = window().grab(control).toImage();
                marks[0]->show();
                EXPECT_TRUE(sameWhereItDraws(*now, ringed, bare)) << "the ring covers " << what;
            }
        }
        EXPECT_GE(reached.size(), 3u);
    }
}

// A focus the Tab key did not bring shows no ring: the one a page switch by
// its shortcut leaves behind, or the one handed on when a control goes.
TEST_F(KeyboardFocus, ShortcutsAndPageSwitchesLeaveNoRingBehind) {
    land(State::landing(HomeState::ask_velmora()));
    auto* ask = window().findChild<QWidget*>("askButton");
    ASSERT_TRUE(ask);
    for (int press = 0; press < 12 && QApplication::focusWidget() != ask; ++press) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(), Qt::Key_Tab);
        drainMainQueue();
    }
    ASSERT_EQ(QApplication::focusWidget(), ask);
    ASSERT_EQ(shownMarks().size(), 1u);
    for (const Qt::Key key : {Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_1}) {
        SCOPED_TRACE(QKeySequence(Qt::CTRL | key).toString().toStdString());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(), key, Qt::ControlModifier);
        drainMainQueue();
        for (QWidget* mark : shownMarks()) {
            ADD_FAILURE() << "a ring stays on " << mark->objectName().toStdString() << " beside "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        }
    }
    snapshot(window(), "keyboard-focus-after-page-shortcuts");
}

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

// Tab reaches every control the pointer can use, in the order they read:
// Ask's New Thread and the open thread before the chat bar under them, a
// Memory result and then its buttons, the preferences' tabs before the
// switches under them.
TEST_F(KeyboardFocus, TabReachesThePointersControlsAsTheyRead) {
    const struct {
        const char* name;
        State page;
        std::vector<QString> inOrder;  // object names
    } pages[] = {{"ask", State::landing(HomeState::ask_velmora()), {"threadsButton", "newThreadButton", "threadsList", "shareThread", "askCard", "field"}},
                 {"memory", State::landing(HomeState::memory()), {"memoryResultsGrid", "askVelmora", "blockOrUndo"}},
                 {"preferences", State::landing(HomeState::settings(Page::preferences)), {"General", "Hide Dot", "toggle"}}};
    const auto matches = [](const QWidget* w, const QString& name) { return w->objectName() == name; };
    // Memory shows what the local stack holds for the signed-in account.
    signIn();
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        land(page.page);
        if (std::string(page.name) == "ask") {
            // The page gives its chat field the keyboard once the thread is open: Tab starts from there.
            auto* chat = window().findChild<QWidget*>("chatBar");
            ASSERT_TRUE(chat);
            ASSERT_TRUE(drainMainQueue([&] { return QApplication::focusWidget() && chat->isAncestorOf(QApplication::focusWidget()); }));
        }
        if (std::string(page.name) == "memory") {
            auto* grid = window().findChild<QAbstractItemView*>("memoryResultsGrid");
            ASSERT_TRUE(grid);
            ASSERT_TRUE(drainMainQueue([&] { return grid->isVisible() && grid->model()->rowCount() > 0; }));
        }
        // One round of the page's stops.
        std::vector<QPointer<QWidget>> stops;
        std::vector<std::string> names;
        for (int press = 0; press < 80; ++press) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(), Qt::Key_Tab);
            drainMainQueue();
            QWidget* now = QApplication::focusWidget();
            if (!now || now->window() != &window()) continue;
            if (std::find(stops.begin(), stops.end(), now) != stops.end()) break;
            stops.push_back(now);
            // A tile's buttons go with the tile once the keyboard leaves it: names are kept.
            names.push_back(now->objectName().toStdString());
            for (const std::size_t i : {std::size_t(0), std::size_t(1)}) {
                if (matches(now, page.inOrder[i])) snapshot(window(), "keyboard-focus-" + std::string(page.name) + "-" + page.inOrder[i].toLower().replace(' ', '-').toStdString());
            }
        }
        std::string seen;
        for (const std::string& name : names) seen += " " + name;
        auto at = names.begin();
        for (const QString& name : page.inOrder) {
            at = std::find(at, names.end(), name.toStdString());
            EXPECT_NE(at, names.end()) << name.toStdString() << " is not reached after the ones before it:" << seen;
            if (at == names.end()) break;
        }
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
