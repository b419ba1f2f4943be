#pragma once
// Content framed by a band of the gradient artwork, which can turn slowly
// behind the content.
#include <QColor>
#include <QImage>
#include <QWidget>

class QVariantAnimation;

namespace velmora::app {

class GradientAnimationView : public QWidget {
public:
    // `content` sits on `contentBackgroundColor`, `border` in from the edge;
    // the gradient shows in the band. `isNSPanel` changes nothing on screen.
    GradientAnimationView(QWidget* content, double border, double cornerRadius, QColor contentBackgroundColor,
                          bool isNSPanel, bool isAnimated, QWidget* parent = nullptr);

    double border() const { return border_; }
    double cornerRadius() const { return cornerRadius_; }
    double innerCornerRadius() const { return cornerRadius_ - border_ / 2; }
    bool isTurning() const;
    // Degrees the gradient has turned (0 while still).
    double angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QImage gradient(QSizeF size) const;
    double border_;
    double cornerRadius_;
    QColor contentBackground_;
    bool isNSPanel_;
    bool isAnimated_;
    double angle_ = 0;
    QVariantAnimation* turn_ = nullptr;
    mutable QImage still_;
    mutable QSizeF stillFor_;
};

// The wrapping operation: `content` framed as above.
GradientAnimationView* gradientAnimation(QWidget* content, double border, double cornerRadius,
                                         QColor contentBackgroundColor, bool isNSPanel, bool isAnimated);

} // namespace velmora::app
