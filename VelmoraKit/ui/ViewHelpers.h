#pragma once
// Helpers that dress a widget: gradients, a placeholder behind it, a mirror,
// edge borders, a simple alert, size reports, hover reports and the pointing
// hand cursor on hover. Each attaches to the widget it is given and lives as
// long as that widget.
#include <functional>
#include <vector>

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace velmora {

class EdgeBorder {
public:
    enum class Edge { top, leading, bottom, trailing };
    double width = 0;
    std::vector<Edge> edges;

    // One rectangle per listed edge, in order; corners where edges meet are
    // covered by both, and nothing clamps the width to the rectangle.
    QPainterPath path(const QRectF& rect) const;
};

// Reports the pointer entering (true) and leaving (false) the widget.
class MouseInsideModifier : public QObject {
public:
    MouseInsideModifier(QWidget& view, std::function<void(bool)> mouseIsInside);
    std::function<void(bool)> mouseIsInside;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inside_ = false;
};

// Holds a placeholder behind a view; the placeholder keeps its place in the
// layout whether shown or not.
class Placeholder : public QWidget {
public:
    Placeholder(QWidget* view, QWidget* placeholder, Qt::Alignment alignment, bool shown);
    void setShown(bool shown);
    bool isShown() const { return shown_; }
    QWidget* view() const { return view_; }
    QWidget* placeholderView() const { return placeholder_; }

private:
    QWidget* view_;
    QWidget* placeholder_;
    bool shown_ = false;
};

class ViewHelpers {
public:
    // Paints what the widget draws with a top-leading to bottom-trailing gradient.
    static void gradientForeground(QWidget& view, const std::vector<QColor>& colors);
    // A gradient behind the widget's content; points are in unit coordinates.
    static void gradientBackground(QWidget& view, const std::vector<QColor>& colors, QPointF startPoint,
                                   QPointF endPoint);
    // A new container with `placeholder` behind `view`, shown while `when`.
    static Placeholder* placeholder(QWidget* view, bool when, Qt::Alignment alignment, QWidget* placeholder);
    // Mirrors the widget top to bottom.
    static void flip(QWidget& view);
    // Edge borders of `width` in `color` over the widget.
    static QWidget* border(QWidget& view, double width, const std::vector<EdgeBorder::Edge>& edges, const QColor& color);
    // An alert with the title, the message and one "OK" button, shown while
    // presented; dismissing it reports false through `setIsPresented`.
    class SimpleAlert;
    static SimpleAlert* simpleAlert(QWidget& view, std::function<void(bool)> setIsPresented, const QString& title,
                                    const QString& message);
    // Called at the first layout and on every change of the widget's size.
    static void readSize(QWidget& view, std::function<void(QSizeF)> onChange);
    static MouseInsideModifier* whenHovered(QWidget& view, std::function<void(bool)> callback);
    // Rings the control in `color` while it holds a focus the Tab key (or a
    // mnemonic) brought, just outside its edge with its corners rounded by
    // `cornerRadius` and a little more; a click, or a focus handed on when a
    // page changes, shows no ring. One ring per control.
    static QWidget* focusMark(QWidget& control, const QColor& color, double cornerRadius);
    // The same round the part of the control that `area` gives (in the
    // control's coordinates): its pill, where the control pads it.
    static QWidget* focusMark(QWidget& control, const QColor& color, double cornerRadius, std::function<QRect()> area);
    // Pushes the pointing-hand cursor 0.01 s after the pointer enters and pops
    // it 0.01 s after it leaves, on the main queue.
    static void setCursorPointingHandOnHover(QWidget& view);
};

class ViewHelpers::SimpleAlert : public QObject {
public:
    SimpleAlert(QWidget& view, std::function<void(bool)> setIsPresented, QString title, QString message);
    // Follows the caller's value: true shows the alert, false hides it.
    void setPresented(bool presented);
    // The alert while shown, else null.
    QWidget* alert() const;

private:
    QWidget* view_;
    std::function<void(bool)> setIsPresented_;
    QString title_;
    QString message_;
    QWidget* box_ = nullptr;
};

} // namespace velmora
