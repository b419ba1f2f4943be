#pragma once
// Views that turn endlessly: any widget spun about its centre, and a small
// spinner ring.
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace velmora::app {

// Shows `view` centred in a container of `width` by `height`, turning once
// per `oneRotationDuration` seconds while shown (a hidden one stands still
// and asks for no frames). The settings are fixed when it is made.
class RotatingNSView : public QWidget {
public:
    RotatingNSView(QWidget* view, double width, double height, double oneRotationDuration, QWidget* parent = nullptr);
    // Degrees turned now (0...360).
    double angle() const { return angle_; }
    // Named "rotationAnimation".
    QVariantAnimation* rotation() const { return rotation_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> view_;
    QPixmap picture_;
    double angle_ = 0;
    QVariantAnimation* rotation_;
};

// A 16 by 16 ring with a gap, its colour fading in around it, turning once
// every 0.75 s while shown.
class RotatingRing : public QWidget {
public:
    RotatingRing(double lineWidth, QColor circleColor, QWidget* parent = nullptr);
    double isRotating() const { return isRotating_; }  // the angle in degrees

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double isRotating_ = 0;
    double lineWidth_;
    QColor circleColor_;
    QVariantAnimation* turn_;
};

} // namespace velmora::app
