// The keyboard on a real X server, driven as a person at the keyboard is:
// the program on a virtual screen of the test's own, its main window gone
// from signed out to a page of the landing view (a change of window flags
// made while the window is mapped), the pointer and the keys sent through
// XTest, what shows read back from the screen. The shortcut recorder must
// take the chord pressed, not type it; the Ask page's field shows its caret
// and each Tab stop its ring.
#include "ShellFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "Velmora/app/KeyboardShortcuts.h"
#include "Velmora/settings/SettingsShortcutsView.h"
#include "Velmora/shell/LandingView.h"
#include "Velmora/settings/ShortcutRecorder.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/OwnProcess.h"

using namespace velmora;
using namespace velmora::test;

namespace keyboard_on_x11_test {
namespace {

using Page = app::SettingsViewModel::Page;
using Shortcut = app::KeyboardShortcuts::Shortcut;

constexpr const char* kChildMarker = "VELMORA_TEST_KEYBOARD_ON_X11";

constexpr xcb_keysym_t kControl = 0xffe3, kAlt = 0xffe9, kEscape = 0xff1b, kTab = 0xff09, kBackspace = 0xff08, kTwo = 0x32, kQ = 0x71, kV = 0x76, kA = 0x61;
constexpr std::int64_t cmd = 0x100, option = 0x800;
constexpr std::int64_t keyV = 9, key2 = 19, keyQ = 12;

// A pointer and a keyboard of the X server's own test extension: what they
// do reaches the program as the server's events, as a real device's would.
class XTestHands {
public:
    XTestHands() {
        int screen = 0;
        connection_ = xcb_connect(nullptr, &screen);
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen && roots.rem; ++i) xcb_screen_next(&roots);
        root_ = roots.data->root;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        first_ = setup->min_keycode;
        auto* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first_, uint8_t(setup->max_keycode - first_ + 1)), nullptr);
        if (map) {
            perCode_ = map->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
            std::free(map);
        }
    }
    ~XTestHands() { xcb_disconnect(connection_); }

    bool ready() const { return !xcb_connection_has_error(connection_) && !keysyms_.empty(); }

    void click(QPoint global) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(global.x()), int16_t(global.y()), 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

    // The keys pressed in order and let go in reverse, as a chord is.
    void chord(const std::vector<xcb_keysym_t>& keys) {
        for (xcb_keysym_t k : keys) xcb_test_fake_input(connection_, XCB_KEY_PRESS, code(k), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code(*k), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

private:
    // The first key code whose unshifted symbol is `sym`.
    uint8_t code(xcb_keysym_t sym) const {
        for (std::size_t i = 0; perCode_ && i < keysyms_.size(); i += perCode_) {
            if (keysyms_[i] == sym) return uint8_t(first_ + i / perCode_);
        }
        ADD_FAILURE() << "no key for keysym " << sym;
        return 0;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    uint8_t first_ = 0;
    std::size_t perCode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
};

class KeyboardOnX11 : public ShellFixture {
protected:
    static bool inChild() { return qEnvironmentVariableIsSet(kChildMarker); }
    // The parent only starts the server and the child.
    void SetUp() override {
        if (inChild()) ShellFixture::SetUp();
    }
    void TearDown() override {
        if (inChild()) ShellFixture::TearDown();
    }
    app::MainWindow& window() { return maestro().presenter().mainWindow(); }
    app::SettingsShortcutsView::Row* row() {
        // The shown page: one left from an earlier visit may still be on its way out.
        for (QWidget* w : window().findChildren<QWidget*>("shortcutsPage")) {
            auto* page = dynamic_cast<app::SettingsShortcutsView*>(w);
            if (page && page->isVisible()) return page->row(app::KeyboardShortcutType::openVelmoraAnywhere);
        }
        return nullptr;
    }
    static std::optional<Shortcut> stored() {
        return app::KeyboardShortcuts::storedShortcut(app::shortcutName(app::KeyboardShortcutType::openVelmoraAnywhere));
    }
    // The chip of "Open Velmora Dot", clicked where it shows: its recorder then records.
    ::testing::AssertionResult openRecorder(XTestHands& hands) {
        if (!drainMainQueue([&] { return row() && row()->chip() && row()->chip()->isVisible(); })) {
            return ::testing::AssertionFailure() << "no chip shown";
        }
        QWidget* chip = row()->chip()->findChild<QWidget*>("chipButton");
        hands.click(chip->mapToGlobal(chip->rect().center()));
        if (!drainMainQueue([&] { return row() && row()->recorder() && row()->recorder()->isRecording(); })) {
            QWidget* focus = QApplication::focusWidget();
            return ::testing::AssertionFailure() << "the click on the chip started no recording; the focus is on "
                                                 << (focus ? focus->objectName().toStdString() : "nothing")
                                                 << (window().isActiveWindow() ? "" : ", the window is not the active one");
        }
        return ::testing::AssertionSuccess();
    }

    // Signed out the window is frameless; the landing view's pages give it a title bar.
    void landAfterAChangeOfFrame(const State& page) {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        app::MainWindow::contentSize() = {};
        maestro().presenter().show(State::signedOut());
        ASSERT_TRUE(drainMainQueue([&] { return window().isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), 20000)) << "the server never gave the window the keyboard";
        maestro().presenter().show(page);
        // The landing page opens on its own page until it has read the tutorials.
        ASSERT_TRUE(drainMainQueue([&] {
            auto* landing = window().findChild<app::LandingView*>("landingView");
            return landing && landing->tutorialsChecked();
        }));
        maestro().presenter().show(page);
        drainMainQueue();
        EXPECT_TRUE(drainMainQueue([&] { return window().isActiveWindow(); }, std::chrono::seconds(20)))
            << "the window that came back with its title bar has the keyboard but is not the active one";
    }

    // What the screen shows of `area` of `w` now.
    static QImage onScreen(QWidget& w, QRect area) {
        const QPoint at = w.mapToGlobal(area.topLeft());
        return w.screen()->grabWindow(0, at.x(), at.y(), area.width(), area.height()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    void askInTheChild();

    void recorderInTheChild() {
        XTestHands hands;
        ASSERT_TRUE(hands.ready()) << "no XTest on the server";
        app::KeyboardShortcuts::resetForTesting();
        landAfterAChangeOfFrame(State::landing(HomeState::settings(Page::shortcuts)));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(drainMainQueue([&] { return row() != nullptr; })) << shown();

        const struct {
            const char* what;
            std::vector<xcb_keysym_t> keys;
            std::optional<Shortcut> stored;
        } steps[] = {
            {"a chord with modifiers", {kControl, kAlt, kV}, Shortcut(keyV, cmd | option)},
            {"a page's own shortcut is taken, the page stays", {kControl, kTwo}, Shortcut(key2, cmd)},
            {"Escape cancels and keeps the shortcut", {kEscape}, Shortcut(key2, cmd)},
            {"a plain letter is a shortcut, not typed", {kQ}, Shortcut(keyQ, 0)},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(openRecorder(hands));
            hands.chord(step.keys);
            // Recording ends with the key: the row shows its chip again.
            EXPECT_TRUE(drainMainQueue([&] { return row() && row()->chip() != nullptr; }, std::chrono::seconds(20)));
            EXPECT_EQ(stored(), step.stored);
            EXPECT_TRUE(row() != nullptr) << "the key left the shortcuts page";
            if (row() && step.stored) {
                EXPECT_EQ(row()->chipText(), app::KeyboardShortcuts::Recorder::shortcutText(*step.stored));
            }
        }
    }
};

// The Ask page as the keyboard finds it: the field it gives the keyboard
// shows its caret on the screen, and Tab from there on to a suggested
// question's card rings each control it stops at, the card too.
void KeyboardOnX11::askInTheChild() {
    XTestHands hands;
    ASSERT_TRUE(hands.ready()) << "no XTest on the server";
    signIn();
    // A caret that does not blink shows in every picture.
    QApplication::setCursorFlashTime(0);
    landAfterAChangeOfFrame(State::landing(HomeState::ask_velmora()));
    if (HasFatalFailure()) return;
    auto* chat = window().findChild<QWidget*>("chatBar");
    ASSERT_TRUE(chat);
    const auto focus = [] { return QApplication::focusWidget(); };
    // The page gives its field the keyboard: what is typed goes there.
    ASSERT_TRUE(drainMainQueue([&] { return window().focusWidget() && chat->isAncestorOf(window().focusWidget()); }, std::chrono::seconds(20)))
        << "the page gave its field no keyboard";
    auto* field = qobject_cast<QLineEdit*>(window().focusWidget());
    ASSERT_TRUE(field);
    hands.chord({kA});
    ASSERT_TRUE(drainMainQueue([&] { return field->text() == "a"; }, std::chrono::seconds(10))) << "the typed key never reached the field";
    EXPECT_EQ(focus(), field) << "the field takes the keys without the focus";
    const QColor caret = app::style::color("plum-50");
    const auto caretShown = [&] {
        const QImage shown = onScreen(*field, field->rect());
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixelColor(x, y) == caret) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(drainMainQueue(caretShown, std::chrono::seconds(10))) << "the focused field shows no caret";

    hands.chord({kBackspace});
    ASSERT_TRUE(drainMainQueue([&] { return field->text().isEmpty(); }));

    // Round the page from the field to a card: every control Tab stops at
    // shows its ring on the screen.
    QWidget* card = nullptr;
    for (int press = 0; press < 30 && !card; ++press) {
        QWidget* before = focus();
        hands.chord({kTab});
        ASSERT_TRUE(drainMainQueue([&] { return focus() && focus() != before; }, std::chrono::seconds(10))) << "Tab moved nothing";
        QWidget* now = focus();
        if (qobject_cast<QLineEdit*>(now) || qobject_cast<QAbstractItemView*>(now)) continue;  // a caret or a marked row shows these
        const std::string what = now->objectName().toStdString();
        const QRect control(now->mapTo(&window(), QPoint(0, 0)), now->size());
        // Its ring (round the control or the part of it that reads as the control).
        QRect ring;
        EXPECT_TRUE(drainMainQueue([&] {
            for (QWidget* mark : window().findChildren<QWidget*>("focusMark")) {
                const QRect placed(mark->mapTo(&window(), QPoint(0, 0)), mark->size());
                if (mark->isVisible() && placed.intersects(control)) ring = placed;
            }
            return !ring.isNull();
        })) << "no ring round " << what;
        if (ring.isNull()) continue;
        // Its top edge is drawn on the screen.
        const QRect band(ring.left() + ring.width() / 4, ring.top(), ring.width() / 2, 4);
        const QColor mark = app::style::color("links");
        const auto drawn = [&] {
            const QImage shown = onScreen(window(), band);
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    if (std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) + std::abs(c.blue() - mark.blue()) < 60) return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(drainMainQueue(drawn, std::chrono::seconds(10))) << "the screen shows no ring round " << what;
        if (now->objectName() == "askCard") card = now;
    }
    ASSERT_TRUE(card) << "Tab never reached a suggested question";
}

// A virtual X server of the test's own, which the test runs itself again on.
void onOwnXServer() { test::expectPassesOnOwnXServer(QSize(1600, 1000), kChildMarker); }

TEST_F(KeyboardOnX11, TheRecorderTakesTheChordsPressedAfterTheWindowChangedItsFrame) {
    if (inChild()) return recorderInTheChild();
    onOwnXServer();
}

TEST_F(KeyboardOnX11, TheAskPageShowsItsCaretAndItsRingsOnTheScreen) {
    if (inChild()) return askInTheChild();
    onOwnXServer();
}

} // namespace
} // namespace keyboard_on_x11_test
