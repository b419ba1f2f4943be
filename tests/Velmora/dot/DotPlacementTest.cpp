// Where the dot panel stands beside its window: the corner a dot takes, the
// clamping that keeps the panel on the window's edge, the first placement and
// the repositioning after a move or a drag.
#include <gtest/gtest.h>

#include "Velmora/dot/DotPlacement.h"

using namespace velmora;
using namespace velmora::app;
using A = VeDotsAlignment;

namespace {

platform::ScreenInfo screen(double x, double y, double w, double h, bool main = false) {
    return platform::ScreenInfo{QRectF(x, y, w, h), QRectF(x, y, w, h), main};
}

// One 1440 x 900 screen (S = 900); the window's top edge is at 800, its bottom edge at 200.
const DotScreens oneScreen{{screen(0, 0, 1440, 900, true)}};
const QRectF window(200, 100, 800, 600);

} // namespace

TEST(DotPlacement, TheCornerFollowsTheHalvesOfTheWindow) {
    // A second screen left of the primary one and 300 higher.
    const DotScreens twoScreens{{screen(0, 0, 1440, 900, true), screen(-1440, 300, 1440, 900)}};
    struct Case {
        const char* what;
        double x, screenX, y;
        const DotScreens& screens;
        A expected;
    };
    const Case cases[] = {
        {"exactly the middle counts as right", 400, 600, 500, oneScreen, A::topRightTowardBottom},
        {"left of the middle", 399, 599, 500, oneScreen, A::topLeftTowardBottom},
        {"v exactly half the height counts as top", 500, 700, 298, oneScreen, A::topRightTowardBottom},
        {"just below half the height", 500, 700, 297, oneScreen, A::bottomRightTowardTop},
        {"bottom left", 10, 210, 0, oneScreen, A::bottomLeftTowardTop},
        // The dot's own screen decides: measured from that screen's bottom, 352 is 52 up.
        {"on a raised screen, measured from its bottom", 100, -1000, 350, twoScreens, A::bottomLeftTowardTop},
        {"high on the raised screen", 100, -1000, 700, twoScreens, A::topLeftTowardBottom},
        // A point on no screen measures against the main one (the primary here).
        {"off every screen", 500, 5000, 350, twoScreens, A::topRightTowardBottom},
        {"no screen at all", 100, 300, 100, DotScreens{}, A::bottomLeftTowardTop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placement::alignmentForDot(c.x, c.screenX, c.y, 800, 600, c.screens), c.expected);
    }
}

TEST(DotPlacement, ClampingKeepsThePanelOnTheWindowsEdge) {
    const QRectF narrow(200, 100, 50, 600);
    const QRectF shortWindow(200, 100, 800, 50);
    struct Case {
        const char* what;
        QRectF window;
        A alignment;
        QPointF candidate;
        QPointF expected;
    };
    const Case cases[] = {
        // Left: never left of the window's left edge.
        {"left, pulled to the left edge", window, A::bottomLeftTowardTop, {150, 300}, {200, 300}},
        {"left, inside", window, A::bottomLeftTowardTop, {500, 300}, {500, 300}},
        {"left, window narrower than 60", narrow, A::bottomLeftTowardTop, {180, 300}, {186, 300}},
        // Right: the panel's right edge at most at the window's.
        {"right, pulled back to the right edge", window, A::bottomRightTowardTop, {300, 300}, {172, 300}},
        {"right, too far left", window, A::bottomRightTowardTop, {-700, 300}, {-552, 300}},
        // Top: the panel's top edge not above the window's top edge (144), at least 76 above its bottom (-380).
        {"top, above the window", window, A::topRightTowardBottom, {172, 200}, {172, 144}},
        {"top, inside", window, A::topRightTowardBottom, {172, 0}, {172, 0}},
        {"top, below the floor", window, A::topRightTowardBottom, {172, -500}, {172, -380}},
        {"top, short window: above the top edge", shortWindow, A::topRightTowardBottom, {172, 200}, {172, 144}},
        {"top, short window: the floor lies above the top", shortWindow, A::topRightTowardBottom, {172, 100}, {172, 170}},
        // Bottom: the panel's bottom edge not below the window's bottom (200), at least 76 below its top (724).
        {"bottom, below the window", window, A::bottomRightTowardTop, {172, 100}, {172, 200}},
        {"bottom, inside", window, A::bottomRightTowardTop, {172, 300}, {172, 300}},
        {"bottom, too high", window, A::bottomRightTowardTop, {172, 800}, {172, 724}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placement::clampedDotOrigin(c.window, c.alignment, c.candidate, oneScreen), c.expected);
    }
}

TEST(DotPlacement, AFirstPanelStandsWhereTheApplicationsDotWasLeft) {
    struct Case {
        const char* what;
        std::optional<VEWindowPosition> saved;
        QPointF expected;
    };
    const Case cases[] = {
        {"nothing saved: right edge, the window's middle", std::nullopt, {164, 500}},
        {"saved right, halfway up", VEWindowPosition{true, 0.5}, {164, 500}},
        {"saved left at the bottom edge", VEWindowPosition{false, 0}, {-620, 200}},
        {"saved right at the top edge", VEWindowPosition{true, 1}, {164, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placement::initialOrigin(window, c.saved, defaultDotsAlignment, oneScreen), c.expected);
    }
}

TEST(DotPlacement, RepositioningIsStableAndMeasuresTheHeightFromTheWindowsBottom) {
    // The first placement, then the reposition that follows it.
    const QRectF first(164, 500, placement::D, placement::H);
    const auto placed = placement::repositionDot(window, first, defaultDotsAlignment, oneScreen);
    EXPECT_EQ(placed.alignment, A::topRightTowardBottom);
    EXPECT_EQ(placed.origin, QPointF(172, -84));
    EXPECT_DOUBLE_EQ(placed.normalizedHeight, 0.5);
    // Repositioning again changes nothing.
    const auto again = placement::repositionDot(window, QRectF(placed.origin, first.size()), placed.alignment, oneScreen);
    EXPECT_EQ(again.alignment, placed.alignment);
    EXPECT_EQ(again.origin, placed.origin);
    EXPECT_DOUBLE_EQ(again.normalizedHeight, 0.5);
    // The same window 200 points lower keeps the dot halfway up it.
    const QRectF lower = window.translated(0, 200);
    const auto moved = placement::repositionDot(lower, QRectF(placed.origin - QPointF(0, 200), first.size()), placed.alignment, oneScreen);
    EXPECT_DOUBLE_EQ(moved.normalizedHeight, 0.5);
    // Restored from that height, the panel stands where it stood.
    const auto restored = placement::initialOrigin(window, VEWindowPosition{true, placed.normalizedHeight}, defaultDotsAlignment, oneScreen);
    EXPECT_EQ(placement::repositionDot(window, QRectF(restored, first.size()), defaultDotsAlignment, oneScreen).origin, placed.origin);
}

TEST(DotPlacement, ADotDroppedLowOnTheLeftGrowsItsCardUpward) {
    // A panel dragged so that its dot (left corner, bottom) sits 50 above the window's bottom.
    const QRectF dropped(150, 250, placement::D, placement::H);
    const auto placed = placement::repositionDot(window, dropped, A::bottomLeftTowardTop, oneScreen);
    EXPECT_EQ(placed.alignment, A::bottomLeftTowardTop);
    EXPECT_EQ(placed.origin, QPointF(200, 250));
    EXPECT_DOUBLE_EQ(placed.normalizedHeight, 50.0 / 600);
}

TEST(DotPlacement, TheShownPanelIsTheLeastMoveThatKeepsItInsideTheVisibleFrame) {
    // 1440 x 900 with 25 of menu bar at the top (desktop y up: the visible frame ends at 875).
    const platform::ScreenInfo large{{0, 0, 1440, 900}, {0, 0, 1440, 875}, true};
    // Lower than the panel: 575 visible.
    const platform::ScreenInfo small{{0, 0, 1024, 600}, {0, 0, 1024, 575}, true};
    struct Case {
        const char* what;
        platform::ScreenInfo screen;
        QPointF origin;  // the panel's frame as its window places it (desktop coordinates)
        A alignment;
        QPointF shown;
    };
    const Case cases[] = {
        {"inside: unchanged", large, {300, 100}, A::topRightTowardBottom, {300, 100}},
        {"above the menu bar, top-left corner", large, {0, 600}, A::bottomLeftTowardTop, {0, 219}},
        {"past the right edge, top-right corner", large, {800, 400}, A::bottomRightTowardTop, {612, 219}},
        {"below the bottom, bottom-left corner", large, {-100, -300}, A::topLeftTowardBottom, {0, 0}},
        {"below and right, bottom-right corner", large, {900, -84}, A::topRightTowardBottom, {612, 0}},
        // Too low for the panel: the edge that holds the dot stays inside.
        {"small screen, dot at the top", small, {0, -200}, A::topLeftTowardBottom, {0, 575 - 656}},
        {"small screen, dot at the bottom", small, {0, 300}, A::bottomRightTowardTop, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto shown = placement::shownFrame(QRectF(c.origin, QSizeF(placement::D, placement::H)), c.alignment, DotScreens{{c.screen}});
        EXPECT_EQ(shown.frame.topLeft(), c.shown);
        EXPECT_EQ(shown.frame.size(), QSizeF(placement::D, placement::H));
        EXPECT_EQ(shown.visible, c.screen.visibleFrame);
    }
    // Without screens nothing is known: the frame stays.
    const QRectF anywhere(-500, 2000, placement::D, placement::H);
    EXPECT_EQ(placement::shownFrame(anywhere, A::topLeftTowardBottom, DotScreens{}).frame, anywhere);
}
