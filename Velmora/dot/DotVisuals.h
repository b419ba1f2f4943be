#pragma once
// What the user sees of the dot: a white ring around a disc of blurred colour
// blobs with the brand icon in the middle, and, while a recording runs, a
// rendered copy of it with a gradient halo that turns slowly.
//
// Widgets cannot draw outside themselves, so each view is larger than the
// dot's 44-point frame and keeps that frame centred (`dotFrame()`); whoever
// places the view lines the frame up, not the widget.
#include <QImage>
#include <QWidget>

class QPainterPath;

namespace velmora::app {

class RotatingNSView;

// The dot's two soft shadows (and the pill's) under `shape`, on a canvas of
// `canvas` points at the pixel ratio. Cache the result.
QImage dotShadows(const QPainterPath& shape, QSizeF canvas, qreal devicePixelRatio);

// The disc of five blurred blobs masked by a circle, optionally with the
// blurred gradient halo around it.
class InvokedDotView : public QWidget {
public:
    explicit InvokedDotView(bool withGlow, QWidget* parent = nullptr);
    bool withGlow() const { return withGlow_; }

    // The disc (and halo) drawn centred at `centre`; cached per pixel ratio.
    static void paintDisc(QPainter& painter, QPointF centre, bool withGlow, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool withGlow_;
};

// The dot with its halo, drawn once into an image that turns once every 6.5 s.
class InvokedDotGlowView : public QWidget {
public:
    explicit InvokedDotGlowView(QWidget* parent = nullptr);
    // Null when the image could not be drawn; nothing is shown then.
    const QImage& renderedImage() const { return image_; }
    RotatingNSView* rotating() const { return rotating_; }

    // The ring around the disc with its halo, in a 72-point square.
    static QImage render(qreal devicePixelRatio);

private:
    QImage image_;
    RotatingNSView* rotating_ = nullptr;
};

// The dot: ring, disc and icon. With `animate` the disc is the turning glow.
// With shadows (every state but the pill) two soft shadows fall below it.
class DotMainView : public QWidget {
public:
    // Room around the dot's frame for the ring's outer half, the shadows and the glow.
    static constexpr int outset = 15;

    explicit DotMainView(bool animate, QWidget* parent = nullptr);

    bool animate() const { return animate_; }
    void setAnimate(bool animate);
    bool shadowed() const { return shadowed_; }
    void setShadowed(bool shadowed);
    // The dot's 44 by 44 frame inside the widget.
    QRect dotFrame() const;
    // The glow while animating, else null.
    InvokedDotGlowView* glow() const { return glow_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool animate_ = false;
    bool shadowed_ = true;
    InvokedDotGlowView* glow_ = nullptr;
    QWidget* face_ = nullptr;
};

} // namespace velmora::app
