// The display's own answer on X11: on a virtual screen of the test's own, the
// program hears a compositing manager start (a window of the test takes the
// manager's selection) and stop (that window goes), and the views' switch
// follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

#include "Platform/Compositing.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/OwnProcess.h"

using namespace velmora;

namespace {

constexpr const char* kChildMarker = "VELMORA_TEST_ON_X11";

// A compositing manager as far as the screen can tell: a window owning "_NET_WM_CM_S<screen>".
class StandInManager {
public:
    StandInManager() {
        int screen = 0;
        connection_ = xcb_connect(nullptr, &screen);
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen && roots.rem; ++i) xcb_screen_next(&roots);
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, roots.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(connection_);
    }
    // The manager ends: its connection closes, its window and the selection go with it.
    ~StandInManager() { xcb_disconnect(connection_); }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
};

void inTheChild() {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto display = platform::makeDisplayCompositing();
    EXPECT_FALSE(display->isActive()) << "a bare virtual screen has no manager";
    std::vector<bool> heard;
    display->observeChanges([&](bool active) { heard.push_back(active); });
    platform::Compositing::install(display);
    EXPECT_FALSE(app::style::windowsBlend());

    auto manager = std::make_unique<StandInManager>();
    EXPECT_TRUE(QTest::qWaitFor([&] { return display->isActive(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return app::style::windowsBlend(); }, 10000));
    // A program started while the manager runs knows it from the start.
    EXPECT_TRUE(platform::makeDisplayCompositing()->isActive());

    manager.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !display->isActive(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !app::style::windowsBlend(); }, 10000));
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

} // namespace

TEST(BlendingOnX11, TheDisplaysAnswerFollowsACompositingManagerStartingAndStopping) {
    if (qEnvironmentVariableIsSet(kChildMarker)) {
        inTheChild();
        return;
    }
    test::expectPassesOnOwnXServer(QSize(640, 480), kChildMarker);
}
