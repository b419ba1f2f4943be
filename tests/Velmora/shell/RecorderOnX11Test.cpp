// The shortcut recorder on a real X server, driven as a person at the
// keyboard is: the program on a virtual screen of the test's own, its main
// window gone from signed out to the shortcuts page (a change of window flags
// that hides and shows the window), the pointer and the keys sent through
// XTest. The recorder must take the chord pressed, not type it.
#include "ShellFixture.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "Velmora/app/KeyboardShortcuts.h"
#include "Velmora/settings/SettingsShortcutsView.h"
#include "Velmora/shell/LandingView.h"
#include "Velmora/settings/ShortcutRecorder.h"
#include "support/OwnProcess.h"

using namespace velmora;
using namespace velmora::test;

namespace recorder_on_x11_test {
namespace {

using Page = app::SettingsViewModel::Page;
using Shortcut = app::KeyboardShortcuts::Shortcut;

constexpr const char* kChildMarker = "VELMORA_TEST_RECORDER_ON_X11";

constexpr xcb_keysym_t kControl = 0xffe3, kAlt = 0xffe9, kEscape = 0xff1b, kTwo = 0x32, kQ = 0x71, kV = 0x76;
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

class RecorderOnX11 : public ShellFixture {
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

    void inTheChild() {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        XTestHands hands;
        ASSERT_TRUE(hands.ready()) << "no XTest on the server";
        app::KeyboardShortcuts::resetForTesting();
        app::MainWindow::contentSize() = {};
        // Signed out the window is frameless; the settings page gives it a title bar.
        maestro().presenter().show(State::signedOut());
        ASSERT_TRUE(drainMainQueue([&] { return window().isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), 20000)) << "the server never gave the window the keyboard";
        const State shortcuts = State::landing(HomeState::settings(Page::shortcuts));
        maestro().presenter().show(shortcuts);
        // The landing page opens on its own page until it has read the tutorials.
        ASSERT_TRUE(drainMainQueue([&] {
            auto* landing = window().findChild<app::LandingView*>("landingView");
            return landing && landing->tutorialsChecked();
        }));
        maestro().presenter().show(shortcuts);
        ASSERT_TRUE(drainMainQueue([&] { return row() != nullptr; })) << shown();
        EXPECT_TRUE(drainMainQueue([&] { return window().isActiveWindow(); }, std::chrono::seconds(20)))
            << "the window that came back with its title bar has the keyboard but is not the active one";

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

TEST_F(RecorderOnX11, TakesTheChordsPressedOnARealKeyboardAfterTheWindowChangedItsFrame) {
    if (inChild()) {
        inTheChild();
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb on this machine";
    QProcess server;
    // The server picks a free display and writes its number.
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(20000)) number += server.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n')) << server.readAllStandardError().toStdString();
    test::expectPassesInOwnProcess(
        {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":" + QString::fromLatin1(number.trimmed())}, {kChildMarker, "1"}});
    server.terminate();
    server.waitForFinished();
}

} // namespace
} // namespace recorder_on_x11_test
