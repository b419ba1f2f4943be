#include "Velmora/dot/DotPlacement.h"

#include <algorithm>

namespace velmora::app {

DotScreens DotScreens::current() { return DotScreens{platform::WindowServer::shared()->screens()}; }

double DotScreens::primaryHeight(const QRectF& window) const {
    if (screens.empty()) return window.height();
    return screens.front().frame.height();
}

std::optional<QRectF> DotScreens::mainFrame() const {
    for (const auto& s : screens) {
        if (s.isMain) return s.frame;
    }
    if (screens.empty()) return std::nullopt;
    return screens.front().frame;
}

std::optional<platform::ScreenInfo> DotScreens::containing(QPointF point) const {
    for (const auto& s : screens) {
        const auto& f = s.frame;
        if (point.x() >= f.left() && point.x() < f.left() + f.width() && point.y() >= f.top() &&
            point.y() < f.top() + f.height()) {
            return s;
        }
    }
    return std::nullopt;
}

namespace placement {

namespace {

// The window's bottom edge in desktop coordinates.
double bottomEdge(const QRectF& w, double s) { return s - (w.y() + w.height()); }

} // namespace

VeDotsAlignment alignmentForDot(double x, double screenX, double y, double width, double height, const DotScreens& screens) {
    const double lifted = y + 2;
    // The dot's own screen; a point off every screen measures against the main one.
    std::optional<QRectF> frame;
    bool primary = false;
    if (auto screen = screens.containing(QPointF(screenX, lifted))) {
        frame = screen->frame;
        primary = screen->isPrimary();
    } else {
        frame = screens.mainFrame();
    }
    double v = lifted;
    if (frame && !primary) v = frame->y() > 0 ? lifted - frame->y() : lifted + frame->height();
    const bool top = !(v < height / 2);
    const bool right = !(x < width / 2);
    if (top) return right ? VeDotsAlignment::topRightTowardBottom : VeDotsAlignment::topLeftTowardBottom;
    return right ? VeDotsAlignment::bottomRightTowardTop : VeDotsAlignment::bottomLeftTowardTop;
}

QPointF clampedDotOrigin(const QRectF& w, VeDotsAlignment alignment, QPointF candidate, const DotScreens& screens) {
    const double s = screens.primaryHeight(w);
    double x = candidate.x();
    double y = candidate.y();
    const double minX = w.x(), maxX = w.x() + w.width();
    const double minY = w.y(), maxY = w.y() + w.height();
    if (!isRightAlignment(alignment)) {
        x = std::max(minX, x);
        if (x + 60 > maxX) x = maxX - 64;
    } else {
        if (x + D > maxX) x = maxX - D;
        if (x < minX + 76 - D) x = minX + 76 - D;
    }
    if (isTopAlignment(alignment)) {
        // The panel's top edge stays at or below the window's top edge, and at
        // least 76 above its bottom edge (the first rule wins for short windows).
        const double highest = s - H - minY;
        if (y > highest) y = highest;
        else y = std::max(y, highest - w.height() + 76);
    } else {
        const double lowest = s - maxY;
        if (y < lowest) y = lowest;
        else y = std::min(y, s - minY - 76);
    }
    return {x, y};
}

QPointF initialOrigin(const QRectF& w, const std::optional<VEWindowPosition>& saved, VeDotsAlignment alignment,
                      const DotScreens& screens) {
    const double maxX = w.x() + w.width();
    if (saved) {
        const double x = saved->isRightSide ? maxX - 8 - D : w.x() + 8 - D;
        return {x, bottomEdge(w, screens.primaryHeight(w)) + w.height() * saved->normalizedHeight};
    }
    const double x = isRightAlignment(alignment) ? maxX - 8 - D : w.x() - D;
    const double midY = w.y() + w.height() / 2;
    const auto main = screens.mainFrame();
    const double m = main ? main->height() : w.height();
    const double y = isTopAlignment(alignment) ? midY + 4 : m - midY;
    return {x, y};
}

Reposition repositionDot(const QRectF& w, const QRectF& p, VeDotsAlignment current, const DotScreens& screens) {
    const bool top = isTopAlignment(current);
    const double anchorHeight = top ? p.y() + H - 72 : p.y() + p.height() - H;
    const double anchorX = isRightAlignment(current) ? p.x() + p.width() - 8 : p.x();
    const double reference = top ? anchorHeight : p.y();
    const auto next = alignmentForDot(anchorX - w.x(), anchorX, reference, w.width(), w.height(), screens);
    QPointF candidate;
    switch (next) {
    case VeDotsAlignment::topLeftTowardBottom: candidate = {w.x() - 38, reference - H + 72}; break;
    case VeDotsAlignment::topRightTowardBottom: candidate = {w.x() + w.width() - D + 38, reference - H + 72}; break;
    case VeDotsAlignment::bottomLeftTowardTop: candidate = {w.x(), anchorHeight}; break;
    case VeDotsAlignment::bottomRightTowardTop: candidate = {w.x() + w.width() - D, anchorHeight}; break;
    }
    const double s = screens.primaryHeight(w);
    const double normalized = w.height() > 0 ? (reference - bottomEdge(w, s)) / w.height() : 0;
    return {next, clampedDotOrigin(w, next, candidate, screens), normalized};
}

Shown shownFrame(const QRectF& p, VeDotsAlignment alignment, const DotScreens& screens) {
    // The dot's middle: 40 points in from its corner's edges (8 of padding, 10 on its side, half of 44).
    const bool right = isRightAlignment(alignment);
    const bool top = isTopAlignment(alignment);
    const QPointF dot(right ? p.right() - 34 : p.left() + 34, top ? p.bottom() - 40 : p.top() + 40);
    std::optional<QRectF> visible;
    if (auto screen = screens.containing(dot)) {
        visible = screen->visibleFrame.isEmpty() ? screen->frame : screen->visibleFrame;
    } else {
        for (const auto& s : screens.screens) {
            if (s.isMain) visible = s.visibleFrame.isEmpty() ? s.frame : s.visibleFrame;
        }
        if (!visible && !screens.screens.empty()) {
            const auto& first = screens.screens.front();
            visible = first.visibleFrame.isEmpty() ? first.frame : first.visibleFrame;
        }
    }
    if (!visible) return {p, {}};
    // Desktop y grows upward: a rectangle's top() is its bottom edge on screen.
    const auto fit = [](double start, double length, double low, double high, bool keepHigh) {
        if (length > high - low) return keepHigh ? high - length : low;
        return std::clamp(start, low, high - length);
    };
    QRectF shown = p;
    shown.moveLeft(fit(p.left(), p.width(), visible->left(), visible->right(), right));
    shown.moveTop(fit(p.top(), p.height(), visible->top(), visible->bottom(), top));
    return {shown, *visible};
}

} // namespace placement

} // namespace velmora::app
