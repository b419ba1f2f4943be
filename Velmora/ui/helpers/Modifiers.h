#pragma once
// Visual recipes shared by cards, panels, rows and pills: rounded backgrounds
// and borders, text presets and font setters, content that scrolls only when
// it does not fit, and an icon on a white bubble.
#include <functional>
#include <memory>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "Velmora/ui/helpers/Fonts.h"

class QPainter;
class QScrollArea;

namespace velmora::app {

// Painted behind a view as its sibling, following the view's geometry and
// visibility. `outset` widens it beyond the view's bounds on every side.
class Backdrop : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF& viewRect)>;
    Backdrop(QWidget& view, double outset, Painter painter);
    QWidget* view() const { return view_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    QPointer<QWidget> view_;
    double outset_;
    Painter painter_;
};

// Behind the view: a rounded rectangle filled with `fill`, and behind that
// the same outline stroked 1 wide with `stroke`, centred on the outline, so
// an opaque fill leaves a 0.5 ring just outside the view.
class RoundedBackground : public Backdrop {
public:
    RoundedBackground(QWidget& view, QColor fill, QColor stroke, double cornerRadius);
    void setFill(const QColor& fill);
    void setStroke(const QColor& stroke);
    QColor fill() const { return fill_; }
    QColor stroke() const { return stroke_; }

private:
    QColor fill_;
    QColor stroke_;
    double radius_;
};
RoundedBackground* roundedBackground(QWidget& view, const QColor& fill, const QColor& stroke, double cornerRadius);

// A rounded outline inset by 0.5, stroked 1 wide: the line lies exactly
// inside the widget. Transparent to the pointer.
class RoundedBorder : public QWidget {
public:
    RoundedBorder(QColor color, double cornerRadius, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    // The outline as drawn in a rectangle of `size`.
    static QPainterPath outline(QSizeF size, double cornerRadius);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    double radius_;
};
RoundedBorder* roundedBorder(const QColor& color, double cornerRadius, QWidget* parent = nullptr);

// The field takes the focus only from the user or the code, never as the
// window's automatic first focus when the window is activated; a field that
// had the focus when its window lost activation gets it back.
class FocusGuard : public QObject {
public:
    // The window's next focus move to the field is wanted (a field shown focused).
    void expectFocus();

protected:
    explicit FocusGuard(QWidget& field) : QObject(&field) {}
    bool hadFocus_ = false;
    bool pendingClear_ = false;
};
FocusGuard* keepFromAutomaticFocus(QWidget& field);
// A focus change that the window made (activation or deactivation), not the user.
bool isWindowFocusMove(const QEvent& event);

// Lays `overlay` over `view`, kept at the view's size and above its children.
void overlay(QWidget& view, QWidget* overlay);

// Behind the view: a rounded rectangle filled with `background` with the
// border of roundedBorder() on it, all inside the view's bounds.
class RoundedBorderBackground : public Backdrop {
public:
    RoundedBorderBackground(QWidget& view, QColor background, QColor color, double cornerRadius);
    void setColors(const QColor& background, const QColor& color);
    QColor background() const { return background_; }
    QColor borderColor() const { return color_; }

private:
    QColor background_;
    QColor color_;
    double radius_;
};
RoundedBorderBackground* roundedBorder(QWidget& view, const QColor& background, const QColor& color,
                                       double cornerRadius);

// A label whose plain text can carry extra space between its lines.
class Text : public QLabel {
public:
    explicit Text(const QString& text = {}, QWidget* parent = nullptr);
    void setLineSpacing(double spacing);
    double lineSpacing() const { return lineSpacing_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool spaced() const;
    // Lays the text out within `width` (unlimited when not wrapping);
    // returns the size taken and, with a painter, draws it.
    QSizeF layOut(double width, QPainter* painter = nullptr, const QRectF& area = {}) const;
    // The text shaped at one line width. A layout asks for the same sizes
    // many times over and a paint asks again: the last two widths are kept,
    // and shaped anew only when the text, the font or the options change.
    struct Shaped;
    const Shaped& shaped(double lineWidth) const;
    double lineSpacing_ = 0;
    mutable std::shared_ptr<const Shaped> shaped_[2];
};

// One line of plain text that a layout may make narrower than the text: it
// then ends in "…" instead of being cut mid-letter. `text()` stays whole.
class ElidedText : public QLabel {
public:
    explicit ElidedText(const QString& text = {}, QWidget* parent = nullptr);
    // What is drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Text presets: a ready-made font and, on a Text, a line spacing of 12.
inline constexpr double presetLineSpacing = 12;
void h1Text(QLabel& label);
void h2Text(QLabel& label);
void h3Text(QLabel& label);
void h4Text(QLabel& label);
void h5Text(QLabel& label);
void bodyRegularText(QLabel& label);
void bodyMediumText(QLabel& label);
void smallBodyText(QLabel& label);
void smallBodyBoldText(QLabel& label);
void subtitleBodyText(QLabel& label);

// Font setters: the font first, then the text colour where one is given.
void setFont(QWidget& view, const QFont& font, const QColor& color);
void setFont(QWidget& view, FontWeight weight, FontSize size);
void setFont(QWidget& view, FontWeight weight, FontSize size, const QColor& color);
void setFont(QWidget& view, FontWeight weight, double pointSize, const QColor& color);

// Puts `content` into the scroll area with neither it nor the viewport
// painting a ground of their own, so what lies behind shows through.
// QScrollArea::setWidget turns the content's filling on, so the filling is
// turned off after it, here.
void setTransparentWidget(QScrollArea& scroll, QWidget* content);

// Shows its content as it is while it fits the height it is given, inside a
// vertical scroll view when it is taller. The comparison is made when the
// content comes on screen (first show, and each move into or out of the
// scroll view), not on later changes of either height; a new width, which
// lays text out on other lines, is compared again.
class OverflowContent : public QWidget {
public:
    OverflowContent(QWidget* content, bool flashScrollers, QWidget* parent = nullptr);
    bool contentOverflow() const { return contentOverflow_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Runs whenever the scroll bars are flashed (tests, accessibility).
    std::function<void()> onFlashScrollers;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void measure();
    int neededHeight() const;
    void place(bool overflow);
    QWidget* content_;
    QScrollArea* scroll_;
    bool flashScrollers_;
    bool contentOverflow_ = false;
    bool measuring_ = false;
};
OverflowContent* overflowContent(QWidget* content, bool flashScrollers, QWidget* parent = nullptr);

// An icon fitted into `iconSize` squared, centred on a white circle of
// `circleSize` with a soft shadow (black 15 %, blur 1.75, 1.75 down).
class WhiteBubbleImage : public QWidget {
public:
    WhiteBubbleImage(QImage image, double circleSize, double iconSize, QWidget* parent = nullptr);
    double circleSize() const { return circleSize_; }
    double iconSize() const { return iconSize_; }
    // Where the icon is drawn, in the widget.
    QRectF iconRect() const;
    // The same bubble drawn into `box` (a square as wide as the widget would
    // be), for lists that paint their rows. The shadow is made once per size
    // and ratio; main thread only.
    static void paint(QPainter& painter, const QRectF& box, const QImage& image, double circleSize, double iconSize);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
    double circleSize_;
    double iconSize_;
};

} // namespace velmora::app
