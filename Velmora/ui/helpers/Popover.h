#pragma once
// The one popover look of the application: a floating card with rounded
// corners, a soft shadow, a hairline outline and an arrow pointing at the
// control or text it belongs to, kept inside that control's window. The card
// opens below its anchor, or above it when the window has no room below.
//
//   auto* popover = new Popover(window(), "sourcesPopover");
//   popover->column()->addWidget(list);
//   popover->showAt(*button);
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

class QPainterPath;
class QVBoxLayout;

namespace velmora::app {

class Popover : public QWidget {
public:
    enum class Edge { top, bottom };  // the card's edge that carries the arrow

    // A popup (closed by a click outside or Escape) unless `popup` is false:
    // then a tool window that neither takes the focus nor closes by itself.
    Popover(QWidget* window, const QString& objectName, bool popup = true);

    // Where the content goes; the card's padding is the caller's.
    QVBoxLayout* column() const { return column_; }
    void setBackground(const QColor& color);
    QColor background() const { return background_; }

    // Sizes the card to its content and shows it with its arrow at the
    // anchor's middle (a rectangle in global coordinates, or a widget), kept
    // inside `area` (a window, or a part of one) or the anchor's window.
    void showAt(const QWidget& anchor);
    void showAt(const QRect& globalAnchor, const QWidget& area);

    // Where the card, arrow excluded, lies in the popover; which edge carries
    // the arrow; the arrow tip's x in the popover.
    QRectF cardRect() const;
    Edge arrowEdge() const { return edge_; }
    double arrowX() const { return arrowX_; }

    static constexpr double cornerRadius = 12;
    static constexpr QSizeF arrowSize{18, 9};
    static constexpr int shadowMargin = 14;  // room around the card for its shadow
    static constexpr int anchorGap = 2;      // between the anchor and the arrow's tip
    static constexpr int windowInset = 8;    // the least room to the window's edges

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath outline() const;
    QPainterPath arrow() const;
    void place(const QRect& anchor, const QRect& room);

    QVBoxLayout* column_ = nullptr;
    QColor background_;
    Edge edge_ = Edge::top;
    double arrowX_ = 0;
    QImage shadow_;
    QSize shadowFor_;
    qreal shadowRatio_ = 0;
    Edge shadowEdge_ = Edge::top;
    double shadowArrowX_ = -1;
};

// Dims the window behind a sheet: a translucent cover over the whole window,
// under the sheet, for as long as the cover lives.
QWidget* dimWindow(QWidget& window);

} // namespace velmora::app
