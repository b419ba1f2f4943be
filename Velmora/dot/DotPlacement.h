#pragma once
// Where the dot panel stands beside the window it follows. Pure functions of
// the window's frame, the panel's frame and the screens.
//
// Coordinates: the window's frame W is in accessibility coordinates (origin at
// the top-left of the primary screen, y down); the panel's frame P and the
// screens in desktop coordinates (origin at the bottom-left of the primary
// screen, y up). S is the primary screen's height; the window's top edge is at
// S - W.minY, its bottom edge at S - W.maxY.
#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "Platform/WindowServer.h"
#include "Velmora/dot/DotTypes.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app {

struct DotScreens {
    // The screens, the primary one first (as the window server lists them).
    std::vector<platform::ScreenInfo> screens;

    static DotScreens current();
    // Primary screen's height; with no screen the window's own height stands in.
    double primaryHeight(const QRectF& window) const;
    // The "main" screen's frame; none without screens.
    std::optional<QRectF> mainFrame() const;
    // The first screen whose frame holds the point.
    std::optional<platform::ScreenInfo> containing(QPointF point) const;
};

namespace placement {

inline constexpr double D = DOTS_WINDOW_WIDTH;
inline constexpr double H = DOTS_WINDOW_HEIGHT;

// The corner a dot at window-relative x `x` and absolute desktop height `y`
// takes: right from the window's middle on, top from half the height up.
// `screenX` is the dot's absolute x, used to find its screen.
VeDotsAlignment alignmentForDot(double x, double screenX, double y, double width, double height, const DotScreens& screens);

// The candidate origin kept beside the window: a left dot overlaps its left
// edge, a right one its right edge; the panel's top edge stays below the
// window's top edge and its bottom edge above the window's bottom edge.
QPointF clampedDotOrigin(const QRectF& window, VeDotsAlignment alignment, QPointF candidate, const DotScreens& screens);

// The first origin of a new panel: from the position saved for its
// application, else from `alignment` (the model's first one).
QPointF initialOrigin(const QRectF& window, const std::optional<VEWindowPosition>& saved, VeDotsAlignment alignment,
                      const DotScreens& screens);

struct Reposition {
    VeDotsAlignment alignment;
    // Already clamped.
    QPointF origin;
    // Where the dot sits, as a fraction of the window's height from its bottom edge.
    double normalizedHeight;
};
// Re-derives the alignment and the origin from the panel's current frame.
Reposition repositionDot(const QRectF& window, const QRectF& panel, VeDotsAlignment current, const DotScreens& screens);

// Where the panel is shown: its frame moved the least that keeps it inside
// the visible frame of the screen holding the dot (a panel larger than that
// frame keeps the dot's edges inside), and that visible frame; both in desktop
// coordinates. Without screens the frame stays and `visible` is empty.
struct Shown {
    QRectF frame;
    QRectF visible;
};
Shown shownFrame(const QRectF& panel, VeDotsAlignment alignment, const DotScreens& screens);

} // namespace placement

} // namespace velmora::app
