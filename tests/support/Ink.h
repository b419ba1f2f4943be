#pragma once
// Where a widget draws: rows and columns of a rendering that carry ink, for
// checks that text and marks are drawn whole, not cut by a box too small.
#include <optional>

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

class QFont;
class QWidget;

namespace velmora::test {

// The widget and its children drawn on a transparent ground, without the
// window's background, at the screen's ratio.
QImage renderInk(QWidget& widget);

// The rows, top and bottom (inclusive), that hold a pixel drawn with at least
// `minAlpha`; empty when nothing is drawn.
struct InkRows {
    int top = 0;
    int bottom = 0;
    int height() const { return bottom - top + 1; }
};
std::optional<InkRows> inkRows(const QImage& image, int minAlpha = 40);

// The ink height of one line of `text` in `font`, drawn with room all round:
// what a box that cuts nothing shows.
int wholeInkHeight(const QString& text, const QFont& font, qreal devicePixelRatio = 1);

// The widget shows one line of `text` in `font` whole: its ink is as tall as
// the line's own, descenders (g, p, y) included, and ends above its last row.
::testing::AssertionResult drawsWholeLine(QWidget& widget, const QString& text, const QFont& font);

// Two pictures of the control's place agree wherever the control itself
// draws solidly (its ink on a transparent ground, at least half opaque): a
// mark laid round it covers none of it.
::testing::AssertionResult sameWhereItDraws(QWidget& control, const QImage& a, const QImage& b);

} // namespace velmora::test
