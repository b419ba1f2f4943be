#pragma once
// A switch-like toggle: a rounded track with a round knob that slides to the
// right when on and to the left when off, both changing colour as it goes.
// A checkable button: a click, Space or Enter flips the caller's value.
#include <functional>

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>

class QVariantAnimation;

namespace velmora {

struct VmToggleStyle {
    QColor activeCircleColor;
    QColor inactiveCircleColor;
    QColor activeBackgroundColor;
    QColor inactiveBackgroundColor;
    double width = 0;
    double height = 0;
};

class VmToggle : public QAbstractButton {
public:
    // The caller owns the value: `isOn` reads it, `setIsOn` writes it.
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    VmToggle(Binding isOn, QSizeF size, QWidget* parent = nullptr);

    const VmToggleStyle& toggleStyle() const { return style_; }
    bool isOn() const { return isOn_.get ? isOn_.get() : false; }
    // Redraws after the caller changed the value itself (no animation).
    void refresh();

    // What is drawn now (mid-animation values while the knob slides).
    QColor trackColor() const;
    QColor knobColor() const;
    // The knob's horizontal offset from the centre: +height/2 on, -height/2 off.
    double knobOffset() const;
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Binding isOn_;
    QSizeF size_;
    VmToggleStyle style_;
    double progress_ = 0; // 0 off, 1 on
    QVariantAnimation* animation_ = nullptr;
};

} // namespace velmora
