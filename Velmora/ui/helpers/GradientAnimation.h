#pragma once
// Content framed by a band of the gradient artwork, which can turn slowly
// behind the content.
#include <algorithm>
#include <memory>

#include <QColor>
#include <QImage>
#include <QWidget>

class QSvgRenderer;
class QVariantAnimation;

namespace velmora::app {

class GradientAnimationView : public QWidget {
public:
    // `content` sits on `contentBackgroundColor`, `border` in from the edge;
    // the gradient shows in the band. `isNSPanel` changes nothing on screen.
    GradientAnimationView(QWidget* content, double border, double cornerRadius, QColor contentBackgroundColor,
                          bool isNSPanel, bool isAnimated, QWidget* parent = nullptr);
    ~GradientAnimationView() override;

    double border() const { return border_; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double innerCornerRadius() const { return std::max(0.0, cornerRadius_ - border_ / 2); }
    bool isTurning() const;
    // Degrees the gradient has turned (0 while still).
    double angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The artwork, read at the first paint after a show: its vector when it has one.
    bool loadArtwork() const;
    double border_;
    double cornerRadius_;
    QColor contentBackground_;
    bool isNSPanel_;
    bool isAnimated_;
    double angle_ = 0;
    double paintedAngle_ = 0;
    QVariantAnimation* turn_ = nullptr;
    mutable std::unique_ptr<QSvgRenderer> artwork_;
    mutable QImage source_;
};

// The wrapping operation: `content` framed as above.
GradientAnimationView* gradientAnimation(QWidget* content, double border, double cornerRadius,
                                         QColor contentBackgroundColor, bool isNSPanel, bool isAnimated);

} // namespace velmora::app
